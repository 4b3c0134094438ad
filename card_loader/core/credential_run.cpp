#include "credential_run.h"

#include "control_codec.h"
#include "device_session.h"
#include "prompt.h"
#include "whole_number.h"

#include <QDateTime>
#include <QLocale>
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

// A model fetches lazily; a run needs all of it.
void fetchAll(QSqlQueryModel& model) {
    while (model.canFetchMore())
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

enum class Family { Control, Sdk, Other };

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
            if (family_ == Family::Control && !devices_.control.SetDeviceEnabled(machine_, 0))
                failure(label_ + QStringLiteral(" yazma moduna geçemedi."));
            forEachPerson([this](const CredentialPerson& person) { writeCredential(person); });
            if (family_ == Family::Control)
                devices_.control.SetDeviceEnabled(machine_, 1);
            disconnect();
        });
    }

    void remove() {
        const bool selected = request_.scope == PersonScope::SelectedPerson;
        forEachTerminal([this, selected] {
            const bool connected = connect();
            // The selected person's removal asks for write mode even without a link, so an
            // unreachable terminal logs the refusal too.
            if (family_ == Family::Control && (selected || connected) &&
                !devices_.control.SetDeviceEnabled(machine_, 0))
                failure(label_ + QStringLiteral(" yazma moduna geçemedi."));
            if (selected)
                deleteCredential(selectedPerson());
            else
                forEachPerson([this](const CredentialPerson& p) { deleteCredential(p); });
            if (family_ == Family::Control)
                devices_.control.SetDeviceEnabled(machine_, 1);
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
                releaseTerminal();
            } catch (...) {
                // A terminal left in write mode records no attendance: give it back before the
                // error ends the run.
                releaseTerminal();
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
            if (progress_.cancelled())
                return;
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
        terminal_ = row;
        if (terminal_.cihaztipi == kSelvanoNorvi)
            family_ = Family::Control;
        else if (terminal_.cihaztipi == kSelvanoR)
            family_ = Family::Sdk;
        else
            family_ = Family::Other;
        inHand_ = false;
        terminalFailed_ = false;
        machine_ = wholeNumber(terminal_.deviceNum);
        label_ = terminalLabel(terminal_);
    }

    bool connect() {
        bool connected = false;
        if (family_ == Family::Control) {
            const qint32 port = wholeNumber(terminal_.port);
            const qint32 password = wholeNumber(terminal_.commPassword);
            QString ip = terminal_.source;
            inHand_ = true;
            connected = devices_.control.OpenTcpLink(machine_, ip, port, password);
        } else if (family_ == Family::Sdk) {
            auto& connection = devices_.sdkConnection;
            if (connection)
                connection->CloseConnection();
            DevicePtr device = CoDevice();
            connection = std::make_unique<TDeviceConnection>();
            inHand_ = true;
            ConfigureDevice(*device, terminal_);
            device->TimeoutMs = devices_.timeoutMs;
            connected = connectDevice(*connection, *device) > 0;
        } else {
            return false;
        }
        if (connected)
            label_ += QStringLiteral(" Terminale bağlandı.") + connectionStamp();
        else
            failure(label_ + QStringLiteral(" HATA!!!..Terminal Bağlantısı Kurulamadı...."));
        return connected;
    }

    void disconnect() {
        if (family_ == Family::Control)
            devices_.control.CloseLink();
        else if (family_ == Family::Sdk)
            devices_.sdkConnection->CloseConnection();
        inHand_ = false;
    }

    void releaseTerminal() {
        if (!inHand_)
            return;
        if (family_ == Family::Control)
            devices_.control.SetDeviceEnabled(machine_, 1);
        disconnect();
    }

    QString personLine(const CredentialPerson& p, const QString& ending, bool withIp = true) const {
        return p.kartno + QLatin1Char(' ') + p.isim +
               (withIp ? QLatin1Char(' ') + terminal_.source : QString()) + ending;
    }

    // A line telling that the terminal in hand did not do what it was asked.
    void failure(const QString& line) {
        terminalFailed_ = true;
        memo_.addLine(line);
    }

    QString errorLine(const CredentialPerson& p) {
        qint32 code = 0;
        devices_.control.ReadLastError(code);
        return QStringLiteral("--> ") + p.kartno + QLatin1Char(' ') + p.isim +
               QStringLiteral(" (Error code:") + QString::number(code) + QLatin1Char(')');
    }

    qint32 backupNumber() const {
        return request_.kind == CredentialKind::Card ? control::BackupCard
                                                     : control::BackupPassword;
    }

    bool sdkLinked() const { return devices_.sdkConnection && devices_.sdkConnection->IsOpen(); }

    // The SDK user whose first enroll object names the person's enrollment number: kartno
    // trimmed and read as a whole number, so leading zeros drop.
    static UserPtr sdkUser(const CredentialPerson& person) {
        UserPtr user = CoUserExt();
        user->EnrollNumber = QString::number(wholeNumber(person.kartno.trimmed()));
        user->Enrolls[0].EnrollNumber = user->EnrollNumber;
        return user;
    }

    // One SDK enrollment action on the connection in hand for the person; false without a
    // link. A link that breaks here ends this terminal's turn (TerminalDropped), in Turkish,
    // naming the terminal and the person.
    bool sdkAction(user_data::Action action, IUserExt& user, const CredentialPerson& person) {
        ByteVector extraProperty = TDeviceTools::ValueToBytes(QString::number(action), 3);
        ByteVector extraData = NewByteVector(6);
        try {
            return sdkLinked() && devices_.sdkConnection->SetUserData(
                                      user_data::Enroll, extraProperty, user, extraData);
        } catch (const DeviceError& e) {
            throw TerminalDropped{terminalLabel(terminal_) + QStringLiteral("HATA!!!..") +
                                  e.userText() + QStringLiteral(" Kişi: ") + person.kartno +
                                  QLatin1Char(' ') + person.isim};
        }
    }

    void writeCredential(const CredentialPerson& person) {
        const QString credential = credentialOf(person);
        if (credential.isEmpty())
            memo_.addLine(QStringLiteral(" kart/sifre boş."));
        else if (family_ == Family::Control)
            WriteCredentialByControl(person, credential);
        else if (family_ == Family::Sdk)
            WriteCredentialBySdk(person, credential);
    }

    void deleteCredential(const CredentialPerson& person) {
        if (family_ == Family::Control)
            DeleteCredentialByControl(person);
        else if (family_ == Family::Sdk)
            DeleteCredentialBySdk(person);
    }

    void WriteCredentialByControl(const CredentialPerson& person, const QString& credential) {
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
        if (!control.SetDeviceEnabled(machine_, 0)) {
            failure(personLine(person, QStringLiteral(" error")));
            return;
        }
        if (control.WriteEnrollment(machine_, enrollNumber, machine_, backupNumber(), 0,
                                    devices_.enrollData, value))
            memo_.addLine(personLine(person, QStringLiteral(" ok")));
        else
            failure(errorLine(person));
        control.SetDeviceEnabled(machine_, 1);
    }

    void WriteCredentialBySdk(const CredentialPerson& person, const QString& credential) {
        const bool card = request_.kind == CredentialKind::Card;
        UserPtr user = sdkUser(person);
        if (card)
            user->Enrolls[0].CardNumber = credential.trimmed();
        else
            user->Enrolls[0].Password = credential.trimmed();
        if (sdkAction(card ? user_data::SetCard : user_data::SetPassword, *user, person))
            memo_.addLine(personLine(person, QStringLiteral(" ok")));
        else
            failure(personLine(person, QStringLiteral(" set card: Fail")));
    }

    void DeleteCredentialByControl(const CredentialPerson& person) {
        const qint32 enrollNumber = wholeNumber(person.kartno);
        if (devices_.control.RemoveEnrollment(machine_, enrollNumber, machine_, backupNumber()))
            memo_.addLine(personLine(person, QStringLiteral(" CİHAZDAN SİLİNDİ"), false));
        else
            failure(errorLine(person));
    }

    void DeleteCredentialBySdk(const CredentialPerson& person) {
        UserPtr user = sdkUser(person);
        if (sdkAction(request_.kind == CredentialKind::Card ? user_data::ClearCard
                                                            : user_data::ClearPassword,
                      *user, person))
            memo_.addLine(personLine(person, QStringLiteral(" silindi")));
        else
            failure(personLine(person, QStringLiteral(" hata silinemdi!!")));
    }

    const CredentialRequest& request_;
    CredentialDevices& devices_;
    LineSink& memo_;
    Progress& progress_;

    TerminalValues terminal_; // the terminal in hand, values trimmed
    Family family_ = Family::Other;
    qint32 machine_ = 0;
    QString label_;
    bool inHand_ = false;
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
    CredentialRun run(request, devices, memo, progress);
    return runReportingErrors(run, prompt, memo, failedTerminals, [&run] { run.upload(); });
}

RunOutcome removeCredentials(const CredentialRequest& request, CredentialDevices& devices,
                             Prompt& prompt, LineSink& memo, Progress& progress,
                             int* failedTerminals) {
    CredentialRun run(request, devices, memo, progress);
    return runReportingErrors(run, prompt, memo, failedTerminals, [&run] { run.remove(); });
}
