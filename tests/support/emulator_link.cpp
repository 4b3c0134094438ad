#include "emulator_link.h"

#include "delay_line.h"
#include "device_session.h"
#include "emulator_setup.h"
#include "framed_link.h"
#include "sdk.h"
#include "state_journal.h"
#include "transport.h"

namespace {

// The serving thread's view of an end the helper keeps, so that stop() can close it at any
// moment without racing the thread's own clean-up.
class SharedEnd : public Transport {
public:
    explicit SharedEnd(std::shared_ptr<Transport> end) : end_(std::move(end)) {}
    void write(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
        end_->write(data, size, timeoutMs);
    }
    std::size_t read(std::uint8_t* data, std::size_t max, int timeoutMs) override {
        return end_->read(data, max, timeoutMs);
    }
    void close() override { end_->close(); }

private:
    std::shared_ptr<Transport> end_;
};

} // namespace

EmulatorLink::EmulatorLink() = default;

EmulatorLink::~EmulatorLink() {
    stop();
}

QString EmulatorLink::statePath() const {
    return dir_.filePath(QStringLiteral("state.json"));
}

bool EmulatorLink::start(const QJsonObject& state, const EmulatorOptions& options) {
    stop();
    if (!writeStartState(statePath(), state, error_))
        return false;
    setup_ = std::make_unique<EmulatorSetup>();
    const QStringList arguments =
        QStringList{QStringLiteral("terminal-emulator"), QStringLiteral("--state"), statePath(),
                    QStringLiteral("--family"), options.family} +
        options.arguments;
    if (!setup_->prepare(arguments, error_)) {
        setup_.reset();
        return false;
    }
    return true;
}

std::unique_ptr<Transport> EmulatorLink::connect() {
    TransportPair pair = makeMemoryTransportPair();
    if (!setup_)
        return std::move(pair.first);
    std::shared_ptr<Transport> end = std::move(pair.second);
    served_.push_back(end);
    threads_.emplace_back([this, end] {
        // One conversation after the other, as the program's listener takes its clients: a
        // new one starts once the last has given the terminal back.
        const std::lock_guard<std::mutex> turn(conversationLock_);
        FramedLink link(withLatency(std::make_unique<SharedEnd>(end), setup_->latencyMs));
        std::unique_ptr<LinkSession> session;
        {
            const std::lock_guard<std::mutex> lock(familyLock_);
            session = setup_->terminal->newSession();
        }
        serveConversation(link, *session, setup_->faults, familyLock_, setup_->stallTimeoutMs,
                          stop_);
        const std::lock_guard<std::mutex> lock(familyLock_);
        session.reset();
    });
    return std::move(pair.first);
}

void EmulatorLink::stop() {
    stop_.raise();
    for (const auto& end : served_)
        end->close();
    for (std::thread& t : threads_)
        t.join();
    served_.clear();
    threads_.clear();
    setup_.reset();
    stop_.clear();
}

QJsonObject EmulatorLink::state() const {
    // While a link is open the latest changes are still in the journal beside the file.
    return readStateWithJournal(statePath());
}

IDevice memoryDevice() {
    IDevice d;
    d.DeviceNumber = 1;
    d.Password = QStringLiteral("0");
    d.ConnectionKind = 1;
    d.TimeoutMs = 2000;
    return d;
}

bool openSession(DeviceSession& session, EmulatorLink& emulator, int window) {
    session.device() = memoryDevice();
    session.device().PipelineWindow = window;
    return session.connection().OpenConnection(session.device(), emulator.connect()) > 0;
}
