/*
 * Turns the emulator's command line into a ready setup. Options are parsed, the state file is
 * loaded and records may be generated. Faults are gathered from the state file and then from the
 * command line, and the chosen family is built. The first problem returns false with a message in
 * error.
 */
#include "emulator_setup.h"

#include "control_family.h"
#include "sdk_family.h"

#include <QCommandLineParser>

bool EmulatorSetup::prepare(const QStringList& arguments, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays one time-recording terminal."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption stateOption(
        QStringLiteral("state"), QStringLiteral("State file (JSON)."), QStringLiteral("FILE"));
    // The default is the member's current value, so a caller can preset listen or family before
    // calling prepare.
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("TCP address; port 0 picks a free one."),
                                          QStringLiteral("HOST:PORT"), listen);
    const QCommandLineOption ptyOption(
        QStringLiteral("pty"),
        QStringLiteral("Also serve on a new pseudo-terminal linked at PATH."),
        QStringLiteral("PATH"));
    const QCommandLineOption familyOption(QStringLiteral("family"),
                                          QStringLiteral("Terminal family: sdk or control."),
                                          QStringLiteral("NAME"), family);
    const QCommandLineOption generateOption(
        QStringLiteral("generate-records"),
        QStringLiteral("Add N generated attendance records to the state."), QStringLiteral("N"));
    const QCommandLineOption refuseOption(QStringLiteral("refuse"),
                                          QStringLiteral("Refuse an operation (repeatable)."),
                                          QStringLiteral("OP"));
    const QCommandLineOption silentOption(QStringLiteral("silent"),
                                          QStringLiteral("Never answer an operation."),
                                          QStringLiteral("OP"));
    const QCommandLineOption malformedOption(
        QStringLiteral("malformed"), QStringLiteral("Answer an operation with a damaged frame."),
        QStringLiteral("OP"));
    const QCommandLineOption closeAfterOption(
        QStringLiteral("close-after"), QStringLiteral("Close the link after N bytes of an answer."),
        QStringLiteral("N"));
    const QCommandLineOption closeOnOption(
        QStringLiteral("close-on"), QStringLiteral("Operations whose answers --close-after cuts."),
        QStringLiteral("OP"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Wait MS before every answer."),
                                         QStringLiteral("MS"));
    const QCommandLineOption serialOption(
        QStringLiteral("serial"),
        QStringLiteral("The terminal's serial number (default: the state file's \"serial\", "
                       "else one made from the state file's path)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption stallOption(
        QStringLiteral("stall-timeout"),
        QStringLiteral("Drop a peer that leaves a request unfinished for MS (default %1).")
            .arg(DefaultStallTimeoutMs),
        QStringLiteral("MS"));
    const QCommandLineOption latencyOption(
        QStringLiteral("latency"),
        QStringLiteral("Delay every frame MS/2 in transit each way, as a link with a round trip "
                       "of MS would."),
        QStringLiteral("MS"));
    parser.addOptions({stateOption, listenOption, ptyOption, familyOption, generateOption,
                       refuseOption, silentOption, malformedOption, closeAfterOption, closeOnOption,
                       delayOption, serialOption, stallOption, latencyOption});
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Help and version print and end the process through QCommandLineParser, so neither returns
    // here.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    // The state file is the one option with no default, and nothing else can be set up without it.
    if (!parser.isSet(stateOption)) {
        error = QStringLiteral("--state FILE is required");
        return false;
    }
    // Absent options read as empty text, so pty and serial stay empty unless given.
    statePath = parser.value(stateOption);
    listen = parser.value(listenOption);
    pty = parser.value(ptyOption);
    family = parser.value(familyOption);
    serial = parser.value(serialOption);
    if (!state.load(statePath)) {
        error = state.errorText();
        return false;
    }
    // --serial wins over the state file's own serial. It is also handed to the control family
    // below, which loads its state itself.
    if (!serial.isEmpty())
        state.identity.serial = serial;
    if (parser.isSet(generateOption)) {
        bool ok = false;
        // A count that is not a whole number or is negative is refused; 0 passes.
        const int n = parser.value(generateOption).toInt(&ok);
        if (!ok || n < 0) {
            error = QStringLiteral("--generate-records wants a count");
            return false;
        }
        state.generateRecords(n);
        // state.fold() must succeed after generating, or setup ends with the state's error text.
        if (!state.fold()) {
            error = state.errorText();
            return false;
        }
    }
    if (parser.isSet(stallOption)) {
        bool ok = false;
        stallTimeoutMs = parser.value(stallOption).toInt(&ok);
        // Only a positive whole number passes; 0 or text fails.
        if (!ok || stallTimeoutMs <= 0) {
            error = QStringLiteral("--stall-timeout wants milliseconds");
            return false;
        }
    }

    if (parser.isSet(latencyOption)) {
        bool ok = false;
        latencyMs = parser.value(latencyOption).toInt(&ok);
        // 0 is allowed and means no delay line, since withLatency returns the link itself for 0.
        if (!ok || latencyMs < 0) {
            error = QStringLiteral("--latency wants milliseconds");
            return false;
        }
    }

    // State-file faults are read first, so the command-line operation lists below add to them
    // rather than replace them.
    if (!faults.readJson(state.faults, error))
        return false;
    faults.refuse += parser.values(refuseOption);
    faults.silent += parser.values(silentOption);
    faults.malformed += parser.values(malformedOption);
    // --close-on replaces the list, including the default "*", instead of appending to it, so a
    // narrower cut can be asked for.
    if (parser.isSet(closeOnOption))
        faults.closeOn = parser.values(closeOnOption);
    if (parser.isSet(closeAfterOption))
        faults.closeAfterBytes = parser.value(closeAfterOption).toLongLong();
    if (parser.isSet(delayOption))
        faults.delayMs = parser.value(delayOption).toInt();

    // The sdk family uses the state loaded here, with any --serial override already set in its
    // identity.
    if (family == QLatin1String("sdk")) {
        terminal = std::make_unique<SdkFamily>(state, faults);
        return true;
    }
    if (family == QLatin1String("control")) {
        // The control family reads the state file on its own, so it gets the path and the serial
        // override and must load successfully before it is kept.
        auto control = std::make_unique<ControlFamily>(statePath, faults, serial);
        if (!control->load()) {
            error = control->errorText();
            return false;
        }
        terminal = std::move(control);
        return true;
    }
    // Any other name fails; family names are compared exactly, in lower case.
    error = QStringLiteral("unknown terminal family \"%1\"").arg(family);
    return false;
}
