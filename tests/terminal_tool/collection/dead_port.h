#pragma once
// Kept apart from collection_fixture.h, which tests without Qt's network include too.

#include <QTcpServer>

namespace fixture {

// A loopback port where nothing listens.
inline quint16 deadPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace fixture
