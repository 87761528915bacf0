/*
 * Takes the server name apart at its slash and turns the server's paths into this machine's.
 */
#include "TestServer.h"

#include <QDir>

QString TestServer::host() const {
    return server.section(QLatin1Char('/'), 0, 0);
}

quint16 TestServer::port() const {
    const QString port = server.section(QLatin1Char('/'), 1, 1);
    return port.isEmpty() ? 3050 : port.toUShort();
}

QString TestServer::serverPath(const QString& fileName) const {
    return QDir(dataDir).filePath(fileName);
}

QString TestServer::hostPath(const QString& serverPath) const {
    // The closing slash keeps /data2/a from passing as a path inside /data.
    const QString folder = dataDir + QLatin1Char('/');
    if (!serverPath.startsWith(folder))
        return serverPath;
    return QDir(hostDataDir).filePath(serverPath.mid(folder.size()));
}
