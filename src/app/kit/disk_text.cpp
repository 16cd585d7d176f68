/*
 * Both nameText overloads end in platform::visibleName, the QString one by way of UTF-8.
 * actionText only doubles ampersands and spells nothing out.
 */
#include "app/kit/disk_text.h"

#include "platform/text/utf8.h"

namespace brivane::kit {

QString nameText(std::string_view name) {
    return QString::fromStdString(platform::visibleName(name));
}

QString nameText(const QString& name) {
    return nameText(name.toStdString());
}

QString actionText(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

}  // namespace brivane::kit
