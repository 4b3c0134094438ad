#pragma once
// A measured call and its baseline, alternated many times in one run: the machine's load
// changes between seconds, so only ratios of neighbouring pairs are compared.

#include <QString>
#include <vector>

class SideBySide {
public:
    void add(double measured, double baseline);
    int pairs() const { return static_cast<int>(measured_.size()); }
    double minRatio() const;
    double medianRatio() const;
    double medianMeasured() const { return median(measured_); }
    double medianBaseline() const { return median(baseline_); }
    // "N pairs: measured median X, baseline median Y, ratio min A / median B", times in ms.
    QString summary(double scaleToMs = 1e3) const;

    static double median(std::vector<double> values);

private:
    std::vector<double> measured_;
    std::vector<double> baseline_;
    std::vector<double> ratios_;
};
