#include "lookup/server_setting.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>

#include "lookup/query.h"

namespace lookup {
namespace {

constexpr char kKey[] = "lookup/server";

QString SettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tagwright/lookup.conf");
}

} // namespace

std::string StoredServer() {
    const QSettings settings(SettingsFile(), QSettings::IniFormat);
    return settings.value(QLatin1String(kKey)).toString().toStdString();
}

bool StoreServer(const std::string& server) {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    if (server.empty())
        settings.remove(QLatin1String(kKey));
    else
        settings.setValue(QLatin1String(kKey), QString::fromStdString(server));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::string ServerToAsk(const std::string& chosen) {
    if (!chosen.empty())
        return chosen;
    if (const char* variable = std::getenv(kServerVariable); variable != nullptr && *variable)
        return variable;
    if (std::string stored = StoredServer(); !stored.empty())
        return stored;
    return kDefaultServer;
}

} // namespace lookup
