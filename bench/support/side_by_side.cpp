#include "side_by_side.h"

#include <algorithm>

void SideBySide::add(double measured, double baseline) {
    measured_.push_back(measured);
    baseline_.push_back(baseline);
    ratios_.push_back(baseline > 0 ? measured / baseline : 0);
}

double SideBySide::median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double SideBySide::minRatio() const {
    return ratios_.empty() ? 0 : *std::min_element(ratios_.begin(), ratios_.end());
}

double SideBySide::medianRatio() const {
    return median(ratios_);
}

QString SideBySide::summary(double scaleToMs) const {
    return QStringLiteral("%1 pairs: median %2 ms against %3 ms, ratio min %4 / median %5")
        .arg(pairs())
        .arg(medianMeasured() * scaleToMs, 0, 'f', 2)
        .arg(medianBaseline() * scaleToMs, 0, 'f', 2)
        .arg(minRatio(), 0, 'f', 2)
        .arg(medianRatio(), 0, 'f', 2);
}
