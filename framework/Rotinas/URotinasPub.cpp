#include "framework/Rotinas/URotinasPub.h"

namespace framework {

bool isGerenciandoPrecos()
{
    return false;
}

QChar GetBoolValue(bool Value)
{
    return Value ? QLatin1Char('S') : QLatin1Char('N');
}

QString VariantToString(const platform::rtl::Variant &Value)
{
    return Value.isNull() ? QString() : Value.toString();
}

double VarToDouble(const platform::rtl::Variant &AValue)
{
    return AValue.isNull() ? 0.0 : AValue.toDouble();
}

QString MakeFileName(const QString &FileName)
{
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString out = FileName;
    for (QChar &c : out)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    return out;
}

QString CaptalizaNome(const QString &ANome)
{
    if (ANome.isEmpty())
        return ANome;
    QString s = ANome.toLower();
    for (int i = 0; i < s.size(); ++i) {
        if (i != 0 && s[i - 1] != QLatin1Char(' '))
            continue;
        const QChar c = s[i];
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            continue;
        const QString three = s.mid(i, 3);
        if (three == QLatin1String("de ") || three == QLatin1String("do "))
            continue;
        s[i] = c.toUpper();
    }
    return s;
}

bool SetOraObjDONO(TKvQuery &, const QString &, bool)
{
    return false;
}

TCentralizaPos CentralizaPos(int clientWidth, int clientHeight, int formWidth, int formHeight)
{
    // Integer division truncating towards zero, as div does.
    return {(clientWidth - formWidth) / 2, (clientHeight - formHeight) / 2};
}

}  // namespace framework
