#include "credential_run.h"

#include "control_codec.h"
#include "credential_check.h"
#include "device_session.h"
#include "ini_file.h"
#include "prompt.h"
#include "protocol_codes.h"
#include "whole_number.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

int parallelTerminals(const QString& settingsPath) {
    IniFile ini(settingsPath);
    if (!ini.load())
        return DefaultParallelTerminals;
    bool ok = false;
    const int n = ini.value(QStringLiteral("Options"), QStringLiteral("paralelTerminal"))
                      .trimmed()
                      .toInt(&ok);
    return ok && n >= 1 && n <= MaxParallelTerminals ? n : DefaultParallelTerminals;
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

// What one person's write or removal logs (nothing when the line is empty), and whether the
// terminal failed it.
struct PersonOutcome {
    QString line;
    bool failed = false;
};

// The people of a listed run as a terminal takes them, one request at a time or pipelined.
// Each person's line goes to the log in the order of the people: a person that needs no
// request at once, the others when the terminal's answer has come, and always after every
// person before.
class PersonFeed {
public:
    // withoutRequest: a person's outcome when it needs no request of the terminal, else none.
    PersonFeed(const QVector<CredentialPerson>& persons, Progress& progress,
               std::function<std::optional<PersonOutcome>(const CredentialPerson&)> withoutRequest,
               std::function<void(const PersonOutcome&)> log)
        : persons_(persons), progress_(progress), withoutRequest_(std::move(withoutRequest)),
          log_(std::move(log)) {}

    // The next person whose request goes out, or none: every person taken, or the run
    // cancelled (checked between people). People on the way that need no request are logged.
    const CredentialPerson* next() {
        while (at_ < persons_.size() && !progress_.cancelled()) {
            const CredentialPerson& person = persons_[at_++];
            pending_.push_back({&person, withoutRequest_(person)});
            if (!pending_.back().outcome)
                return &person;
            logReady();
        }
        return nullptr;
    }

    // Whether the run was cancelled before every person was taken.
    bool cutShort() const { return at_ < persons_.size(); }

    // The person the next answer belongs to: the first one sent and not answered.
    const CredentialPerson& unanswered() const { return *firstUnanswered()->person; }
    void answered(const PersonOutcome& outcome) {
        firstUnanswered()->outcome = outcome;
        logReady();
    }

private:
    struct Pending {
        const CredentialPerson* person;
        std::optional<PersonOutcome> outcome;
    };

    std::deque<Pending>::const_iterator firstUnanswered() const {
        return std::find_if(pending_.begin(), pending_.end(),
                            [](const Pending& p) { return !p.outcome; });
    }
    std::deque<Pending>::iterator firstUnanswered() {
        return std::find_if(pending_.begin(), pending_.end(),
                            [](const Pending& p) { return !p.outcome; });
    }
    void logReady() {
        while (!pending_.empty() && pending_.front().outcome) {
            log_(*pending_.front().outcome);
            pending_.pop_front();
        }
    }

    const QVector<CredentialPerson>& persons_;
    Progress& progress_;
    std::function<std::optional<PersonOutcome>(const CredentialPerson&)> withoutRequest_;
    std::function<void(const PersonOutcome&)> log_;
    qsizetype at_ = 0;
    std::deque<Pending> pending_;
};

// One chosen terminal as the run talks to it: an implementation per terminal family.
class CredentialTerminal {
public:
    CredentialTerminal(const TerminalValues& terminal, qint32 machine,
                       const CredentialRequest& request, CredentialDevices& devices)
        : terminal_(terminal), request_(request), devices_(devices), machine_(machine) {}
    virtual ~CredentialTerminal() = default;

    // Links to the terminal; false when it could not be reached, openFailure() then says why.
    virtual bool connect() = 0;
    virtual const OpenFailure& openFailure() const = 0;
    // Around a terminal's people: write mode asked for (false: refused) and given back.
    virtual bool beginWriting() { return true; }
    virtual void endWriting() {}
    virtual PersonOutcome write(const CredentialPerson& person, const QString& credential) = 0;
    virtual PersonOutcome remove(const CredentialPerson& person) = 0;
    // Every person of the feed; a family whose link takes them pipelined sends them so, the
    // others one after the other.
    virtual void writeAll(PersonFeed& feed) {
        while (const CredentialPerson* person = feed.next())
            feed.answered(write(*person, credentialOf(*person)));
    }
    virtual void removeAll(PersonFeed& feed) {
        while (const CredentialPerson* person = feed.next())
            feed.answered(remove(*person));
    }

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

    QString credentialOf(const CredentialPerson& person) const {
        return ::credentialOf(request_.kind, person);
    }

protected:
    virtual void closeLink() = 0;

    // The link to the terminal as the run's devices open it; none when it cannot be opened.
    std::unique_ptr<Transport> openLink() const {
        try {
            return devices_.openLink(terminal_);
        } catch (const DeviceError&) {
            return nullptr;
        }
    }

    const TerminalValues& terminal_;
    const CredentialRequest& request_;
    CredentialDevices& devices_;
    qint32 machine_;
    bool held_ = false; // a link was asked for and not yet closed
};

// "SelvanoNorvi": the terminal control. One person alone is written in write mode of its own;
// a listed run's people go pipelined within the one write mode the run asked for.
class ControlTerminal : public CredentialTerminal {
public:
    using CredentialTerminal::CredentialTerminal;

    bool connect() override {
        const qint32 port = wholeNumber(terminal_.port);
        const qint32 password = wholeNumber(terminal_.commPassword);
        held_ = true;
        TNorviControl& control = devices_.control;
        control.setPipelineWindow(devices_.pipelineWindow);
        if (devices_.openLink)
            return control.OpenLink(machine_, openLink(), password);
        QString ip = terminal_.source;
        return control.OpenTcpLink(machine_, ip, port, password);
    }
    const OpenFailure& openFailure() const override { return devices_.control.openFailure(); }
    bool beginWriting() override {
        writeMode_ = devices_.control.SetDeviceEnabled(machine_, control::EnterWriteMode);
        return writeMode_;
    }
    void endWriting() override {
        devices_.control.SetDeviceEnabled(machine_, control::NormalOperation);
    }

    PersonOutcome write(const CredentialPerson& person, const QString& credential) override {
        const control::WriteRequest request = writeRequest(person, credential);
        TNorviControl& control = devices_.control;
        if (!control.SetDeviceEnabled(machine_, control::EnterWriteMode))
            return {personLine(person, terminal_.source, QStringLiteral(" error")), true};
        const PersonOutcome outcome =
            written(person, control.WriteEnrollment(machine_, request.enrollNumber, machine_,
                                                    request.backupNumber, request.privilege,
                                                    devices_.enrollData, request.value));
        control.SetDeviceEnabled(machine_, control::NormalOperation);
        return outcome;
    }

    PersonOutcome remove(const CredentialPerson& person) override {
        return removed(person, devices_.control.RemoveEnrollment(
                                   machine_, wholeNumber(person.kartno), machine_, backupNumber()));
    }

    void writeAll(PersonFeed& feed) override {
        // Without write mode each person asks for it again and logs its refusal, as alone.
        if (!writeMode_) {
            CredentialTerminal::writeAll(feed);
            return;
        }
        devices_.control.WriteEnrollments(
            machine_,
            [&](std::size_t, control::WriteRequest& request) {
                const CredentialPerson* person = feed.next();
                if (!person)
                    return NextItem::End;
                request = writeRequest(*person, credentialOf(*person));
                return NextItem::Send;
            },
            [&](std::size_t, bool ok) { feed.answered(written(feed.unanswered(), ok)); });
    }

    void removeAll(PersonFeed& feed) override {
        devices_.control.RemoveEnrollments(
            machine_,
            [&](std::size_t, control::RemoveRequest& request) {
                const CredentialPerson* person = feed.next();
                if (!person)
                    return NextItem::End;
                request = {wholeNumber(person->kartno), machine_, backupNumber()};
                return NextItem::Send;
            },
            [&](std::size_t, bool ok) { feed.answered(removed(feed.unanswered(), ok)); });
    }

protected:
    void closeLink() override { devices_.control.CloseLink(); }

private:
    qint32 backupNumber() const {
        return request_.kind == CredentialKind::Card ? control::BackupCard
                                                     : control::BackupPassword;
    }

    // The person's enrollment number and the credential as the terminal keeps it; a text that
    // is not one stops the run.
    control::WriteRequest writeRequest(const CredentialPerson& person,
                                       const QString& credential) const {
        control::WriteRequest request;
        request.enrollNumber = wholeNumber(person.kartno);
        request.enrollMachineNumber = machine_;
        request.backupNumber = backupNumber();
        request.value = wholeNumber(credential);
        if (request_.kind == CredentialKind::Password) {
            const auto encoded = control::passwordValue(credential);
            if (!encoded)
                throw std::runtime_error(QStringLiteral("'%1' is not a valid password value")
                                             .arg(credential)
                                             .toStdString());
            request.value = *encoded;
        }
        return request;
    }

    PersonOutcome written(const CredentialPerson& person, bool ok) {
        if (ok)
            return {personLine(person, terminal_.source, QStringLiteral(" ok"))};
        return {errorLine(person), true};
    }

    PersonOutcome removed(const CredentialPerson& person, bool ok) {
        if (ok)
            return {
                personLine(person, terminal_.source, QStringLiteral(" CİHAZDAN SİLİNDİ"), false)};
        return {errorLine(person), true};
    }

    QString errorLine(const CredentialPerson& p) {
        qint32 code = 0;
        devices_.control.ReadLastError(code);
        return QStringLiteral("--> ") + p.kartno + QLatin1Char(' ') + p.isim +
               QStringLiteral(" (Error code:") + QString::number(code) + QLatin1Char(')');
    }

    bool writeMode_ = false; // the run's write mode was granted
};

// "SelvanoR": the terminal SDK, one enrollment action per person; a listed run's people go
// pipelined.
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
        device->PipelineWindow = devices_.pipelineWindow;
        if (!devices_.openLink)
            return connection->OpenConnection(*device);
        std::unique_ptr<Transport> link = openLink();
        return link && connection->OpenConnection(*device, std::move(link));
    }
    const OpenFailure& openFailure() const override {
        return devices_.sdkConnection->openFailure();
    }

    PersonOutcome write(const CredentialPerson& person, const QString& credential) override {
        IUserExt user = credentialUser(person, credential);
        return written(person, action(writeAction(), user, person));
    }

    PersonOutcome remove(const CredentialPerson& person) override {
        IUserExt user = userOf(person);
        return removed(person, action(removeAction(), user, person));
    }

    void writeAll(PersonFeed& feed) override {
        pipelined(
            feed, writeAction(),
            [this](const CredentialPerson& p) { return credentialUser(p, credentialOf(p)); },
            [this](const CredentialPerson& p, bool ok) { return written(p, ok); });
    }

    void removeAll(PersonFeed& feed) override {
        pipelined(feed, removeAction(), userOf,
                  [this](const CredentialPerson& p, bool ok) { return removed(p, ok); });
    }

protected:
    void closeLink() override { devices_.sdkConnection->CloseConnection(); }

private:
    bool linked() const { return devices_.sdkConnection && devices_.sdkConnection->IsOpen(); }

    user_data::Action writeAction() const {
        return request_.kind == CredentialKind::Card ? user_data::SetCard : user_data::SetPassword;
    }
    user_data::Action removeAction() const {
        return request_.kind == CredentialKind::Card ? user_data::ClearCard
                                                     : user_data::ClearPassword;
    }

    // The SDK user whose first enroll object names the person's enrollment number: kartno
    // trimmed and read as a whole number, so leading zeros drop.
    static IUserExt userOf(const CredentialPerson& person) {
        IUserExt user;
        user.EnrollNumber = QString::number(wholeNumber(person.kartno.trimmed()));
        user.Enrolls[0].EnrollNumber = user.EnrollNumber;
        return user;
    }
    // The same user carrying the credential to write, trimmed.
    IUserExt credentialUser(const CredentialPerson& person, const QString& credential) const {
        IUserExt user = userOf(person);
        if (request_.kind == CredentialKind::Card)
            user.Enrolls[0].CardNumber = credential.trimmed();
        else
            user.Enrolls[0].Password = credential.trimmed();
        return user;
    }

    PersonOutcome written(const CredentialPerson& person, bool ok) const {
        if (ok)
            return {personLine(person, terminal_.source, QStringLiteral(" ok"))};
        return {personLine(person, terminal_.source, QStringLiteral(" set card: Fail")), true};
    }
    PersonOutcome removed(const CredentialPerson& person, bool ok) const {
        if (ok)
            return {personLine(person, terminal_.source, QStringLiteral(" silindi"))};
        return {personLine(person, terminal_.source, QStringLiteral(" hata silinemdi!!")), true};
    }

    // A link that breaks ends this terminal's turn (TerminalDropped), in Turkish, naming the
    // terminal and the person in hand.
    TerminalDropped dropped(const DeviceError& e, const CredentialPerson& person) const {
        return {terminalLabel(terminal_) + QStringLiteral("HATA!!!..") + e.userText() +
                QStringLiteral(" Kişi: ") + person.kartno + QLatin1Char(' ') + person.isim};
    }

    // One enrollment action on the connection in hand for the person; false without a link.
    bool action(user_data::Action action, IUserExt& user, const CredentialPerson& person) {
        ByteVector extraProperty =
            TDeviceTools::ValueToBytes(QString::number(action), value_type::Int32);
        ByteVector extraData = NewByteVector(6);
        try {
            return linked() && devices_.sdkConnection->SetUserData(user_data::Enroll, extraProperty,
                                                                   user, extraData);
        } catch (const DeviceError& e) {
            throw dropped(e, person);
        }
    }

    // The feed's people, one enrollment action each, pipelined over the link; without a link
    // each fails at once, as alone.
    void pipelined(PersonFeed& feed, user_data::Action action,
                   const std::function<IUserExt(const CredentialPerson&)>& userFor,
                   const std::function<PersonOutcome(const CredentialPerson&, bool)>& outcome) {
        if (!linked()) {
            while (const CredentialPerson* person = feed.next())
                feed.answered(outcome(*person, false));
            return;
        }
        IUserExt user; // the request going out is made from it
        try {
            devices_.sdkConnection->SetUserDataPipelined(
                user_data::Enroll,
                TDeviceTools::ValueToBytes(QString::number(action), value_type::Int32),
                [&](std::size_t, const IUserExt*& request) {
                    const CredentialPerson* person = feed.next();
                    if (!person)
                        return NextItem::End;
                    user = userFor(*person);
                    request = &user;
                    return NextItem::Send;
                },
                [&](std::size_t, bool ok) { feed.answered(outcome(feed.unanswered(), ok)); });
        } catch (const DeviceError& e) {
            throw dropped(e, feed.unanswered());
        }
    }
};

// The implementation of the row's family (terminal_family.h); none for a type neither family
// has.
std::unique_ptr<CredentialTerminal> terminalFor(const TerminalValues& terminal, qint32 machine,
                                                const CredentialRequest& request,
                                                CredentialDevices& devices) {
    switch (familyOf(terminal.cihaztipi)) {
    case DeviceFamily::Control:
        return std::make_unique<ControlTerminal>(terminal, machine, request, devices);
    case DeviceFamily::Sdk:
        return std::make_unique<SdkTerminal>(terminal, machine, request, devices);
    case DeviceFamily::None:
        break;
    }
    return nullptr;
}

// One chosen terminal's turn in a run: linked, its people written or removed, let go. Its lines
// go to memo; personDone() follows each person of a listed run.
class TerminalTurn {
public:
    TerminalTurn(const CredentialRequest& request, CredentialDevices& devices, LineSink& memo,
                 Progress& progress, std::function<void()> personDone)
        : request_(request), devices_(devices), memo_(memo), progress_(progress),
          personDone_(std::move(personDone)) {}

    // Each returns whether the terminal logged a failure (no link, write mode refused, a
    // person not written or removed). A conversion error goes on to the caller, once the
    // terminal in hand is given back.
    bool upload(const TerminalValues& row) {
        return run(row, [this] {
            if (request_.scope == PersonScope::SelectedPerson) {
                const CredentialPerson person = selectedPerson();
                connect();
                writeCredential(person);
                disconnect();
                return;
            }
            connect();
            if (terminal_ && !terminal_->beginWriting())
                failure(label_ + QStringLiteral(" yazma moduna geçemedi."));
            PersonFeed feed = personFeed(true);
            if (terminal_) {
                terminal_->writeAll(feed);
                terminal_->endWriting();
            } else {
                feed.next(); // a type neither family has: the lines of empty credentials only
            }
            cancelled_ = feed.cutShort();
            disconnect();
        });
    }

    bool remove(const TerminalValues& row) {
        return run(row, [this] {
            const bool selected = request_.scope == PersonScope::SelectedPerson;
            const bool connected = connect();
            // The selected person's removal asks for write mode even without a link, so an
            // unreachable terminal logs the refusal too.
            if (terminal_ && (selected || connected) && !terminal_->beginWriting())
                failure(label_ + QStringLiteral(" yazma moduna geçemedi."));
            if (selected) {
                if (terminal_)
                    log(terminal_->remove(selectedPerson()));
            } else {
                PersonFeed feed = personFeed(false);
                if (terminal_)
                    terminal_->removeAll(feed);
                else
                    feed.next();
                cancelled_ = feed.cutShort();
            }
            if (terminal_)
                terminal_->endWriting();
            disconnect();
        });
    }

    // Whether the cancel flag stopped the people of a listed run before the last.
    bool cancelled() const { return cancelled_; }

private:
    template <typename Body> bool run(const TerminalValues& row, Body body) {
        readTerminal(row);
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
        return failed_;
    }

    // The listed people; on upload a person without a credential needs no request, and on a
    // terminal of a type neither family has no person does.
    PersonFeed personFeed(bool upload) {
        return PersonFeed(
            request_.persons, progress_,
            [this, upload](const CredentialPerson& person) -> std::optional<PersonOutcome> {
                if (upload && credentialOf(request_.kind, person).isEmpty())
                    return PersonOutcome{QStringLiteral(" kart/sifre boş.")};
                if (!terminal_)
                    return PersonOutcome{};
                return std::nullopt;
            },
            [this](const PersonOutcome& outcome) {
                log(outcome);
                personDone_();
            });
    }

    CredentialPerson selectedPerson() const {
        return request_.persons.isEmpty() ? CredentialPerson{} : request_.persons.first();
    }

    void readTerminal(const TerminalValues& row) {
        terminal_.reset();
        row_ = row;
        failed_ = false;
        // Every row's machine number is read, whatever its device type.
        const qint32 machine = wholeNumber(row_.deviceNum);
        terminal_ = terminalFor(row_, machine, request_, devices_);
        label_ = terminalLabel(row_);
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
        failed_ = true;
        memo_.addLine(line);
    }

    void log(const PersonOutcome& outcome) {
        if (outcome.line.isEmpty())
            return;
        if (outcome.failed)
            failure(outcome.line);
        else
            memo_.addLine(outcome.line);
    }

    void writeCredential(const CredentialPerson& person) {
        const QString credential = credentialOf(request_.kind, person);
        if (credential.isEmpty())
            memo_.addLine(QStringLiteral(" kart/sifre boş."));
        else if (terminal_)
            log(terminal_->write(person, credential));
    }

    const CredentialRequest& request_;
    CredentialDevices& devices_;
    LineSink& memo_;
    Progress& progress_;
    std::function<void()> personDone_;

    TerminalValues row_; // the terminal in hand, values trimmed
    std::unique_ptr<CredentialTerminal> terminal_;
    QString label_;
    bool failed_ = false;
    bool cancelled_ = false;
};

class CredentialRun {
public:
    CredentialRun(const CredentialRequest& request, CredentialDevices& devices, LineSink& memo,
                  Progress& progress)
        : request_(request), devices_(devices), memo_(memo), progress_(progress) {
        devices_.control.setTimeoutMs(devices_.timeoutMs);
    }

    void upload() { forEachTerminal(true); }
    void remove() { forEachTerminal(false); }

    // Terminals that logged a failure, and whether the cancel flag ended the run early.
    int failedTerminals() const { return failedTerminals_; }
    bool cancelled() const { return cancelled_; }

private:
    void forEachTerminal(bool upload) {
        const int parallel = std::min<int>(std::clamp(request_.parallel, 1, MaxParallelTerminals),
                                           static_cast<int>(request_.terminals.size()));
        // The run starts only when nothing on its way stops it (credential_check.h), so
        // terminals served at once meet what they would one after the other.
        if (parallel > 1)
            inParallel(upload, parallel);
        else
            inTurn(upload);
    }

    // One terminal after the other, over the run's own devices.
    void inTurn(bool upload) {
        const auto& terminals = request_.terminals;
        for (qsizetype i = 0; i < terminals.size(); ++i) {
            if (progress_.cancelled()) {
                cancelled_ = true;
                return;
            }
            qsizetype person = 0;
            TerminalTurn turn(request_, devices_, memo_, progress_,
                              [&] { reportProgress(i * perTerminal() + ++person); });
            if (upload ? turn.upload(terminals[i]) : turn.remove(terminals[i]))
                ++failedTerminals_;
            cancelled_ = cancelled_ || turn.cancelled(); // also when this was the last terminal
            reportProgress((i + 1) * perTerminal());
        }
    }

    // Up to parallel terminals at once, each over devices of its own; each terminal's lines go
    // to the memo together, in the order of the terminals, as soon as the terminals before it
    // are done.
    void inParallel(bool upload, int parallel) {
        std::mutex mutex;
        std::condition_variable changed;
        // A terminal's lines as they come, kept for the memo.
        struct Turn : LineSink {
            std::mutex* mutex = nullptr;
            std::condition_variable* changed = nullptr;
            QStringList lines;
            bool started = false;
            bool done = false;
            bool failed = false;
            bool cancelled = false; // its people stopped before the last
            std::exception_ptr error;
            void clear() override {}
            void addLine(const QString& line) override {
                const std::lock_guard<std::mutex> lock(*mutex);
                lines.append(line);
                changed->notify_all();
            }
        };
        const qsizetype count = request_.terminals.size();
        std::vector<Turn> turns(static_cast<std::size_t>(count));
        for (Turn& turn : turns) {
            turn.mutex = &mutex;
            turn.changed = &changed;
        }
        qsizetype next = 0;
        qsizetype terminalsDone = 0;
        bool stopped = false; // an error, or the end: no terminal is started any more
        std::atomic<qint64> personsDone{0};

        const auto work = [&] {
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex);
                if (stopped || next >= count || progress_.cancelled()) {
                    // The writer may be waiting for a terminal no one will start.
                    changed.notify_all();
                    return;
                }
                const qsizetype index = next++;
                Turn& turn = turns[static_cast<std::size_t>(index)];
                turn.started = true;
                lock.unlock();
                TNorviControl control;
                control.StartControl();
                control.setTimeoutMs(devices_.timeoutMs);
                std::unique_ptr<TDeviceConnection> sdkConnection;
                std::vector<qint32> enrollData(devices_.enrollData.size(), 0);
                CredentialDevices own{control,           sdkConnection,
                                      enrollData,        devices_.timeoutMs,
                                      devices_.openLink, devices_.pipelineWindow};
                bool failed = false;
                bool cancelled = false;
                std::exception_ptr error;
                try {
                    TerminalTurn run(request_, own, turn, progress_, [&] { ++personsDone; });
                    const TerminalValues& row = request_.terminals[index];
                    failed = upload ? run.upload(row) : run.remove(row);
                    cancelled = run.cancelled();
                } catch (...) {
                    error = std::current_exception();
                }
                lock.lock();
                turn.failed = failed;
                turn.cancelled = cancelled;
                turn.error = error;
                turn.done = true;
                ++terminalsDone;
                stopped = stopped || error;
                changed.notify_all();
            }
        };
        std::vector<std::thread> workers;
        for (int w = 0; w < parallel; ++w)
            workers.emplace_back(work);

        const bool listed = request_.scope == PersonScope::Listed;
        std::exception_ptr error;
        bool skipped = false; // a terminal not started for the cancel, nor any after it
        for (qsizetype i = 0; i < count && !error && !skipped; ++i) {
            Turn& turn = turns[static_cast<std::size_t>(i)];
            qsizetype shown = 0;
            for (bool more = true; more;) {
                QStringList lines;
                qint64 done = 0;
                {
                    // Terminals are started in order: one not started when the run is cancelled
                    // never will be, nor any after it.
                    std::unique_lock<std::mutex> lock(mutex);
                    const auto notStarted = [&] { return !turn.started && progress_.cancelled(); };
                    changed.wait(lock, [&] {
                        return turn.lines.size() > shown || turn.done || notStarted();
                    });
                    lines = turn.lines.mid(shown);
                    skipped = notStarted();
                    more = !turn.done && !skipped;
                    error = turn.error;
                    done = listed ? personsDone.load() : terminalsDone;
                }
                shown += lines.size();
                for (const QString& line : lines)
                    memo_.addLine(line);
                reportProgress(done);
            }
            failedTerminals_ += turn.failed ? 1 : 0;
            cancelled_ = cancelled_ || skipped || turn.cancelled;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        for (std::thread& worker : workers)
            worker.join();
        if (error)
            std::rethrow_exception(error);
    }

    // Progress counts persons in the listed scope, terminals otherwise.
    qint64 perTerminal() const {
        return request_.scope == PersonScope::Listed ? std::max<qint64>(1, request_.persons.size())
                                                     : 1;
    }
    void reportProgress(qint64 done) {
        progress_.step(done, request_.terminals.size() * perTerminal());
    }

    const CredentialRequest& request_;
    CredentialDevices& devices_;
    LineSink& memo_;
    Progress& progress_;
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

void CheckTerminalConnection(const TerminalValues& terminal, Prompt& prompt) {
    if (familyOf(terminal.cihaztipi) == DeviceFamily::None) {
        prompt.message(terminalLabel(terminal) +
                       QStringLiteral(" Bu cihaz tipine buradan bağlanılamıyor."));
        return;
    }
    if (const QStringList problems = terminalValueProblems(terminal); !problems.isEmpty()) {
        prompt.error(problems.join(QLatin1Char('\n')));
        return;
    }
    try {
        TNorviControl control;
        std::unique_ptr<TDeviceConnection> sdkConnection;
        std::vector<qint32> enrollData;
        CredentialDevices devices{control, sdkConnection, enrollData};
        const CredentialRequest request;
        const std::unique_ptr<CredentialTerminal> device =
            terminalFor(terminal, wholeNumber(terminal.deviceNum), request, devices);
        const bool answered = device->connect();
        // The check is there to find out why a terminal cannot be reached: the cause follows.
        const QString cause = answered ? QString() : device->openFailure().cause();
        device->disconnect();
        prompt.message(
            terminalLabel(terminal) +
            (answered ? QStringLiteral(" Terminale bağlandı.")
                      : QStringLiteral(" HATA!!!..Terminal Bağlantısı Kurulamadı....\n") + cause));
    } catch (const DeviceError& e) {
        prompt.error(e.userText()); // the user reads a device failure in Turkish
    } catch (const std::exception& e) {
        prompt.error(QString::fromStdString(e.what()));
    }
}
