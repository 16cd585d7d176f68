// Text that comes from disk or a server, made safe to draw: a name is shown in one line
// with whatever would reorder, hide or break it spelled out, and a name that becomes a
// menu or button text keeps its "&" instead of turning the next letter into a shortcut.
#pragma once

#include <QString>

#include <string_view>

namespace brivane::kit {

// A file, folder or application name for a label, row or tooltip (see
// platform::visibleName): "evil\u202Egpj.exe" reads "evil<U+202E>gpj.exe".
QString nameText(std::string_view name);
QString nameText(const QString& name);

// Text for a QAction, a menu or a button: every "&" doubled, so "AT&T" reads "AT&T".
QString actionText(const QString& text);

}  // namespace brivane::kit
