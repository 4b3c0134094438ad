#include "credential_run.h"

#include "control_codec.h"
#include "credential_check.h"
#include "device_session.h"
#include "prompt.h"
#include "protocol_codes.h"
#include "whole_number.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QVariant>

CredentialPerson CredentialPerson::fromRecord(const QSqlRecord& r) {
    const auto text = [&r](const char* column) {
        return r.value(QLatin1String(column)).toString();
    };
    return {text("kartno"), text("isim"), text("kartid"), text("webadres")};
}

namespace {

// A model fetches lazily; a run needs all of it. A model whose query never ran has nothing
// to fetch, though it says it has.
void fetchAll(QSqlQueryModel& model) {
    while (model.query().isActive() && model.canFetchMore())
        model.fetchMore();
}

} // namespace

QVector<TerminalValues> chosenTerminals(QSqlQueryModel& qrycihaz) {
    fetchAll(qrycihaz);
    QVector<TerminalValues> rows;
    for (int row = 0; row < qrycihaz.rowCount(); ++row)
        rows.append(terminalValuesFromRecord(qrycihaz.record(row)));
    return rows;
}

QVector<CredentialPerson> credentialPersons(QSqlQueryModel& qryper, PersonScope scope,
                                            int currentRow) {
    QVector<CredentialPerson> persons;
    if (scope == PersonScope::SelectedPerson) {
        if (currentRow >= 0 && currentRow < qryper.rowCount())
            persons.append(CredentialPerson::fromRecord(qryper.record(currentRow)));
        return persons;
    }
    fetchAll(qryper);
    persons.reserve(qryper.rowCount());
    for (int row = 0; row < qryper.rowCount(); ++row)
        persons.append(CredentialPerson::fromRecord(qryper.record(row)));
    return persons;
}

namespace {

// Date in the system's short format and time in its long format, without a time zone.
QString connectionStamp() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    const QString timeFormat =
        locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), timeFormat);
}

// A terminal whose link broke in the middle of its people: the run logs the line and goes on
// with the next terminal.
struct TerminalDropped {
    QString line;
};

// The line of one person on the terminal at source.
QString personLine(const CredentialPerson& p, const QString& source, const QString& ending,
                   bool withIp = true) {
    return p.kartno + QLatin1Char(' ') + p.isim + (withIp ? QLatin1Char(' ') + source : QString()) +
           ending;
}

// What one person's write or removal logs, and whether the terminal failed it.
struct PersonOutcome {
    QString line;
    bool failed = false;
};

// One chosen terminal as the run talks to it: an implementation per terminal family.
class CredentialTerminal {
public:
    CredentialTerminal(const TerminalValues& terminal, qint32 machine,
                       const CredentialRequest& request, CredentialDevices& devices)
        : terminal_(terminal), request_(request), devices_(devices), machine_(machine) {}
    virtual ~CredentialTerminal() = default;

    // Links to the terminal; false when it could not be reached.
    virtual bool connect() = 0;
    // Around a terminal's people: write mode asked for (false: refused) and given back.
    virtual bool beginWriting() { return true; }
    virtual void endWriting() {}
    virtual PersonOutcome write(const CredentialPerson& person, const QString& credential) = 0;
    virtual PersonOutcome remove(const CredentialPerson& person) = 0;

    void disconnect() {
        closeLink();
        held_ = false;
    }
    // A terminal left in write mode records no attendance: it is given back on every way out.
    void release() {
        if (!held_)
            return;
        endWriting();
        disconnect();
    }

protected:
    virtual void closeLink() = 0;

    const TerminalValues& terminal_;
    const CredentialRequest& request_;
    CredentialDevices& devices_;
    qint32 machine_;
    bool held_ = false; // a link was asked for and not yet closed
};

// "SelvanoNorvi": the terminal control, in write mode for each person.
class ControlTerminal : public CredentialTerminal {
public:
    using CredentialTerminal::CredentialTerminal;

    bool connect() override {
        const qint32 port = wholeNumber(terminal_.port);
        const qint32 password = wholeNumber(terminal_.commPassword);
        QString ip = terminal_.source;
        held_ = true;
        return devices_.control.OpenTcpLink(machine_, ip, port, password);
    }
    bool beginWriting() override { return devices_.control.SetDeviceEnabled(machine_, 0); }
    void endWriting() override { devices_.control.SetDeviceEnabled(machine_, 1); }

    PersonOutcome write(const CredentialPerson& person, const QString& credential) override {
        const qint32 enrollNumber = wholeNumber(person.kartno);
        qint32 value = wholeNumber(credential);
        if (request_.kind == CredentialKind::Password) {
            const auto encoded = control::passwordValue(credential);
            if (!encoded)
                throw std::runtime_error(QStringLiteral("'%1' is not a valid password value")
                                             .arg(credential)
                                             .toStdString());
            value = *encoded;
        }
        TNorviControl& control = devices_.control;
        if (!control.SetDeviceEnabled(machine_, 0))
            return {personLine(person, terminal_.source, QStringLiteral(" error")), true};
        PersonOutcome outcome{personLine(person, terminal_.source, QStringLiteral(" ok"))};
        if (!control.WriteEnrollment(machine_, enrollNumber, machine_, backupNumber(), 0,
                                     devices_.enrollData, value))
            outcome = {errorLine(person), true};
        control.SetDeviceEnabled(machine_, 1);
        return outcome;
    }

    PersonOutcome remove(const CredentialPerson& person) override {
        const qint32 enrollNumber = wholeNumber(person.kartno);
        if (devices_.control.RemoveEnrollment(machine_, enrollNumber, machine_, backupNumber()))
            return {
                personLine(person, terminal_.source, QStringLiteral(" CİHAZDAN SİLİNDİ"), false)};
        return {errorLine(person), true};
    }

protected:
    void closeLink() override { devices_.control.CloseLink(); }

private:
    qint32 backupNumber() const {
        return request_.kind == CredentialKind::Card ? control::BackupCard
                                                     : control::BackupPassword;
    }

    QString errorLine(const CredentialPerson& p) {
        qint32 code = 0;
        devices_.control.ReadLastError(code);
        return QStringLiteral("--> ") + p.kartno + QLatin1Char(' ') + p.isim +
               QStringLiteral(" (Error code:") + QString::number(code) + QLatin1Char(')');
    }
};

// "SelvanoR": the terminal SDK, one enrollment action per person.
class SdkTerminal : public CredentialTerminal {
public:
    using CredentialTerminal::CredentialTerminal;

    bool connect() override {
        auto& connection = devices_.sdkConnection;
        if (connection)
            connection->CloseConnection();
        DevicePtr device = CoDevice();
        connection = std::make_unique<TDeviceConnection>();
        held_ = true;
        ConfigureDevice(*device, terminal_);
        device->TimeoutMs = devices_.timeoutMs;
        return connectDevice(*connection, *device) > 0;
    }

    PersonOutcome write(const CredentialPerson& person, const QString& credential) override {
        const bool card = request_.kind == CredentialKind::Card;
        UserPtr user = userOf(person);
        if (card)
            user->Enrolls[0].CardNumber = credential.trimmed();
        else
            user->Enrolls[0].Password = credential.trimmed();
        if (action(card ? user_data::SetCard : user_data::SetPassword, *user, person))
            return {personLine(person, terminal_.source, QStringLiteral(" ok"))};
        return {personLine(person, terminal_.source, QStringLiteral(" set card: Fail")), true};
    }

    PersonOutcome remove(const CredentialPerson& person) override {
        UserPtr user = userOf(person);
        if (action(request_.kind == CredentialKind::Card ? user_data::ClearCard
                                                         : user_data::ClearPassword,
                   *user, person))
            return {personLine(person, terminal_.source, QStringLiteral(" silindi"))};
        return {personLine(person, terminal_.source, QStringLiteral(" hata silinemdi!!")), true};
    }

protected:
    void closeLink() override { devices_.sdkConnection->CloseConnection(); }

private:
    bool linked() const { return devices_.sdkConnection && devices_.sdkConnection->IsOpen(); }

    // The SDK user whose first enroll object names the person's enrollment number: kartno
    // trimmed and read as a whole number, so leading zeros drop.
    static UserPtr userOf(const CredentialPerson& person) {
        UserPtr user = CoUserExt();
        user->EnrollNumber = QString::number(wholeNumber(person.kartno.trimmed()));
        user->Enrolls[0].EnrollNumber = user->EnrollNumber;
        return user;
    }

    // One enrollment action on the connection in hand for the person; false without a link.
    // A link that breaks here ends this terminal's turn (TerminalDropped), in Turkish, naming
    // the terminal and the person.
    bool action(user_data::Action action, IUserExt& user, const CredentialPerson& person) {
        ByteVector extraProperty = TDeviceTools::ValueToBytes(QString::number(action), 3);
        ByteVector extraData = NewByteVector(6);
        try {
            return linked() && devices_.sdkConnection->SetUserData(user_data::Enroll, extraProperty,
                                                                   user, extraData);
        } catch (const DeviceError& e) {
            throw TerminalDropped{terminalLabel(terminal_) + QStringLiteral("HATA!!!..") +
                                  e.userText() + QStringLiteral(" Kişi: ") + person.kartno +
                                  QLatin1Char(' ') + person.isim};
        }
    }
};

// The implementation for the row's device type; none for a type neither family has.
std::unique_ptr<CredentialTerminal> terminalFor(const TerminalValues& terminal, qint32 machine,
                                                const CredentialRequest& request,
                                                CredentialDevices& devices) {
    if (terminal.cihaztipi == kSelvanoNorvi)
        return std::make_unique<ControlTerminal>(terminal, machine, request, devices);
    if (terminal.cihaztipi == kSelvanoR)
        return std::make_unique<SdkTerminal>(terminal, machine, request, devices);
    return nullptr;
}

class CredentialRun {
public:
    CredentialRun(const CredentialRequest& request, CredentialDevices& devices, LineSink& memo,
                  Progress& progress)
        : request_(request), devices_(devices), memo_(memo), progress_(progress) {
        devices_.control.setTimeoutMs(devices_.timeoutMs);
    }

    void upload() {
        if (request_.scope == PersonScope::SelectedPerson) {
            forEachTerminal([this] {
                const CredentialPerson person = selectedPerson();
                connect();
                writeCredential(person);
                disconnect();
            });
            return;
        }
        forEachTerminal([this] {
            connect();
            if (terminal_ && !terminal_->beginWriting())
                failure(label_ + QStringLiteral(" yazma moduna geçemedi."));
            forEachPerson([this](const CredentialPerson& person) { writeCredential(person); });
            if (terminal_)
                terminal_->endWriting();
            disconnect();
        });
    }

    void remove() {
        const bool selected = request_.scope == PersonScope::SelectedPerson;
        forEachTerminal([this, selected] {
            const bool connected = connect();
            // The selected person's removal asks for write mode even without a link, so an
            // unreachable terminal logs the refusal too.
            if (terminal_ && (selected || connected) && !terminal_->beginWriting())
                failure(label_ + QStringLiteral(" yazma moduna geçemedi."));
            if (selected)
                deleteCredential(selectedPerson());
            else
                forEachPerson([this](const CredentialPerson& p) { deleteCredential(p); });
            if (terminal_)
                terminal_->endWriting();
            disconnect();
        });
    }

    // Terminals that logged a failure, and whether the cancel flag ended the run early.
    int failedTerminals() const { return failedTerminals_; }
    bool cancelled() const { return cancelled_; }

private:
    template <typename Body> void forEachTerminal(Body body) {
        const auto& terminals = request_.terminals;
        for (qsizetype i = 0; i < terminals.size(); ++i) {
            if (progress_.cancelled()) {
                cancelled_ = true;
                return;
            }
            terminalIndex_ = i;
            personIndex_ = 0;
            readTerminal(terminals[i]);
            try {
                body();
            } catch (const TerminalDropped& dropped) {
                failure(dropped.line);
                terminal_->release();
            } catch (...) {
                if (terminal_)
                    terminal_->release();
                throw;
            }
            if (terminalFailed_)
                ++failedTerminals_;
            reportProgress((i + 1) * perTerminal());
        }
    }

    template <typename Step> void forEachPerson(Step step) {
        for (const CredentialPerson& person : request_.persons) {
            // Stopping between persons lets the terminal in hand be given back as usual.
            if (progress_.cancelled()) {
                cancelled_ = true; // also when this was the last terminal
                return;
            }
            step(person);
            ++personIndex_;
            reportProgress(terminalIndex_ * perTerminal() + personIndex_);
        }
    }

    // Progress counts persons in the listed scope, terminals otherwise.
    qint64 perTerminal() const {
        return request_.scope == PersonScope::Listed ? std::max<qint64>(1, request_.persons.size())
                                                     : 1;
    }
    void reportProgress(qint64 done) {
        progress_.step(done, request_.terminals.size() * perTerminal());
    }

    CredentialPerson selectedPerson() const {
        return request_.persons.isEmpty() ? CredentialPerson{} : request_.persons.first();
    }

    QString credentialOf(const CredentialPerson& person) const {
        return request_.kind == CredentialKind::Card ? person.kartid : person.webadres;
    }

    void readTerminal(const TerminalValues& row) {
        terminal_.reset();
        terminalRow_ = row;
        terminalFailed_ = false;
        // Every row's machine number is read, whatever its device type.
        const qint32 machine = wholeNumber(terminalRow_.deviceNum);
        terminal_ = terminalFor(terminalRow_, machine, request_, devices_);
        label_ = terminalLabel(terminalRow_);
    }

    bool connect() {
        if (!terminal_)
            return false;
        const bool connected = terminal_->connect();
        if (connected)
            label_ += QStringLiteral(" Terminale bağlandı.") + connectionStamp();
        else
            failure(label_ + QStringLiteral(" HATA!!!..Terminal Bağlantısı Kurulamadı...."));
        return connected;
    }

    void disconnect() {
        if (terminal_)
            terminal_->disconnect();
    }

    // A line telling that the terminal in hand did not do what it was asked.
    void failure(const QString& line) {
        terminalFailed_ = true;
        memo_.addLine(line);
    }

    void log(const PersonOutcome& outcome) {
        if (outcome.failed)
            failure(outcome.line);
        else
            memo_.addLine(outcome.line);
    }

    void writeCredential(const CredentialPerson& person) {
        const QString credential = credentialOf(person);
        if (credential.isEmpty())
            memo_.addLine(QStringLiteral(" kart/sifre boş."));
        else if (terminal_)
            log(terminal_->write(person, credential));
    }

    void deleteCredential(const CredentialPerson& person) {
        if (terminal_)
            log(terminal_->remove(person));
    }

    const CredentialRequest& request_;
    CredentialDevices& devices_;
    LineSink& memo_;
    Progress& progress_;

    TerminalValues terminalRow_; // the terminal in hand, values trimmed
    std::unique_ptr<CredentialTerminal> terminal_;
    QString label_;
    bool terminalFailed_ = false;
    qsizetype terminalIndex_ = 0;
    qsizetype personIndex_ = 0;
    int failedTerminals_ = 0;
    bool cancelled_ = false;
};

template <typename Body>
RunOutcome runReportingErrors(CredentialRun& run, Prompt& prompt, LineSink& memo,
                              int* failedTerminals, Body body) {
    memo.clear();
    RunOutcome outcome = RunOutcome::Stopped;
    try {
        body();
        outcome = run.cancelled() ? RunOutcome::Cancelled : RunOutcome::Finished;
    } catch (const DeviceError& e) {
        // The user reads a device failure in Turkish.
        prompt.error(e.userText());
    } catch (const std::exception& e) {
        prompt.error(QString::fromStdString(e.what()));
    }
    if (failedTerminals)
        *failedTerminals = run.failedTerminals();
    return outcome;
}

} // namespace

RunOutcome uploadCredentials(const CredentialRequest& request, CredentialDevices& devices,
                             Prompt& prompt, LineSink& memo, Progress& progress,
                             int* failedTerminals) {
    if (refuseCredentialRun(request, CredentialOperation::Upload, prompt, memo))
        return RunOutcome::Stopped;
    CredentialRun run(request, devices, memo, progress);
    return runReportingErrors(run, prompt, memo, failedTerminals, [&run] { run.upload(); });
}

RunOutcome removeCredentials(const CredentialRequest& request, CredentialDevices& devices,
                             Prompt& prompt, LineSink& memo, Progress& progress,
                             int* failedTerminals) {
    if (refuseCredentialRun(request, CredentialOperation::Remove, prompt, memo))
        return RunOutcome::Stopped;
    CredentialRun run(request, devices, memo, progress);
    return runReportingErrors(run, prompt, memo, failedTerminals, [&run] { run.remove(); });
}
