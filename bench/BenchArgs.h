#pragma once
// The value of a --name=N argument of a bench program that runs as a
// GoogleTest program (the arguments GoogleTest leaves are read from the
// application's own list), or fallback.
#include <QCoreApplication>
#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace benchargs {

inline int argValue(const char* name, int fallback)
{
    const QString prefix = QStringLiteral("--%1=").arg(QLatin1String(name));
    for (const QString& a : QCoreApplication::arguments())
        if (a.startsWith(prefix))
            return a.mid(prefix.size()).toInt();
    return fallback;
}

} // namespace benchargs
