/*
 * Decides what the active user may do with a form class, and holds the shell's registries of menu
 * classes, modules, tag descriptions and child windows. GetActiveUserPriv reads the merged rights
 * from the database, finds the class in the first menu list and leaves the verdict to
 * DecideUserPriv. The registries and the two mode settings are function-local statics: they come
 * into being on first use, and callers share the same object. Nothing here locks them, so changes
 * need to stay on one thread.
 */
#include "framework/Rotinas/UTessamoPrivileges.h"

#include "framework/Session/TKvConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>

namespace framework {

bool TagExists(int OP, int TAG)
{
    // With OP = 768 (256 + 512) a TAG of 256 fails, while 1792 passes. An OP of 0 is true for any
    // TAG.
    return (OP & TAG) == OP;
}

namespace {
std::vector<TRecClassesOfTag> &tagArray()
{
    // The numbers inside these texts repeat the ctag_ constants of the header and must be changed
    // together with them.
    static std::vector<TRecClassesOfTag> entries{
        {QStringLiteral("TControl"),
         {QStringLiteral("256: ctag_NAO_MUDA_COR"), QStringLiteral("512: ctag_NAO_MUDA_FONTE"),
          QStringLiteral("1024: ctag_NAO_MUDA_ALINHA"),
          QStringLiteral("8192: ctag_DONT_WM_NEXTDLGCTL"),
          QStringLiteral("32768: ctag_NAO_GERA_UPDATE")}}};
    return entries;
}
}  // namespace

void AddRecClassesOfTag(const TRecClassesOfTag &entry)
{
    // Growing the vector can move its entries, so references to single entries taken earlier must
    // not be kept across this call. Duplicates are not checked.
    tagArray().push_back(entry);
}

const std::vector<TRecClassesOfTag> &RecClassesOfTag()
{
    return tagArray();
}

// The caption starts as the class name. AUsersAllowed, AAreasLiberada and ARestringeEmpresa also
// decide whether the entry is restricted: if all three are zero, DecideUserPriv grants every
// right. AClasseVar is stored as a plain pointer and is not owned.
TClassesDoMenu::TClassesDoMenu(const QString &AClasse, void *AClasseVar, TShowMode AShowMode,
                               int ANode, bool AReqSession, std::uint8_t AUsersAllowed,
                               std::uint32_t AAreasLiberada, bool AMatrizOnly,
                               std::uint16_t ARestringeEmpresa)
    : FClasse(AClasse), FClasseVar(AClasseVar), FShowMode(AShowMode), FNode(ANode),
      FUsersAllowed(AUsersAllowed), FAreasLiberada(AAreasLiberada), FMatrizOnly(AMatrizOnly),
      FReqSession(AReqSession), FRestringeEmpresa(ARestringeEmpresa), FCaption(AClasse)
{
}

std::vector<std::unique_ptr<TClassesDoMenu>> &TClassesDoMenu::GetSubClasses()
{
    // The list is created on first access, which lets PossuiSubClasses answer for a leaf entry
    // without allocating anything.
    if (!m_subClasses)
        m_subClasses = std::make_unique<std::vector<std::unique_ptr<TClassesDoMenu>>>();
    return *m_subClasses;
}

std::vector<std::unique_ptr<TClassesDoMenu>> &MenuClassList(int which)
{
    static std::vector<std::unique_ptr<TClassesDoMenu>> lists[2];
    // Any index other than 0 selects the second list, so the access stays within the array.
    return lists[which == 0 ? 0 : 1];
}

TClassesDoMenu *DExFindClass(const QString &AClasse)
{
    // Searches the top level of list 0, not the subclasses or list 1, and the first match wins.
    // The list keeps ownership of the returned entry.
    for (auto &entry : MenuClassList(0))
        if (entry->FClasse.compare(AClasse, Qt::CaseInsensitive) == 0)
            return entry.get();
    return nullptr;
}

TUserPrivSet DecideUserPriv(const TClassesDoMenu *registered, const std::optional<TDiusRow> &row,
                            bool readOnly)
{
    // A class that is unregistered or unrestricted gets all rights before the row or readOnly is
    // looked at.
    if (!registered || !registered->Restrito())
        return AllPrivs;
    // A restricted class without a rights row gives no rights at all.
    if (!row)
        return 0;
    const auto yes = [](const QString &v) { return v == QLatin1String("S"); };
    TUserPrivSet p = 0;
    if (yes(row->CCONSDIUS))
        p |= npSelect;
    // Read-only mode masks everything but the select right. A row of S, S, N, N gives 1 + 2 = 3
    // normally and 1 in read-only mode.
    if (!readOnly) {
        if (yes(row->CINCLDIUS))
            p |= npInsert;
        if (yes(row->CALTEDIUS))
            p |= npUpdate;
        if (yes(row->CCANCDIUS))
            p |= npDelete;
    }
    return p;
}

bool &ModoReadOnly()
{
    static bool mode = true;
    return mode;
}

int &GetActiveUser()
{
    static int user = 0;
    return user;
}

TUserPrivSet GetActiveUserPriv(const QString &AClassName, TKvConnection *ASession)
{
    std::unique_ptr<TKvConnection> own;
    if (!ASession) {
        own = std::make_unique<TKvConnection>(QStringLiteral("BI"));
        ASession = own.get();
    }
    std::optional<TDiusRow> row;
    {
        // One "S" among the user's own row and the rows of the user's groups grants the right,
        // because MAX merges them. Groups are themselves CFGUSUA records, and inactive ones are
        // left out. An aggregate without GROUP BY would return a row even for no match; HAVING
        // suppresses it, so row stays empty and DecideUserPriv can tell the difference.
        auto c = ASession->Open(
            QStringLiteral(
                "SELECT CASE WHEN MAX(CASE WHEN D.CCONSDIUS = 'S' THEN 1 ELSE 0 END) = 1 THEN 'S' ELSE 'N' END AS CCONSDIUS,\n"
                "       CASE WHEN MAX(CASE WHEN D.CINCLDIUS = 'S' THEN 1 ELSE 0 END) = 1 THEN 'S' ELSE 'N' END AS CINCLDIUS,\n"
                "       CASE WHEN MAX(CASE WHEN D.CALTEDIUS = 'S' THEN 1 ELSE 0 END) = 1 THEN 'S' ELSE 'N' END AS CALTEDIUS,\n"
                "       CASE WHEN MAX(CASE WHEN D.CCANCDIUS = 'S' THEN 1 ELSE 0 END) = 1 THEN 'S' ELSE 'N' END AS CCANCDIUS\n"
                "  FROM CFGDIUS D\n"
                " WHERE D.CCLASDIUS = :CCLASDIUS\n"
                "   AND (D.NCODIUSUA = :NCODIUSUA\n"
                "        OR D.NCODIUSUA IN (SELECT G.NCODIGRUS FROM CFGGRUS G, CFGUSUA U\n"
                "                            WHERE G.NCODIUSUA = :NCODIUSUA\n"
                "                              AND U.NCODIUSUA = G.NCODIGRUS\n"
                "                              AND U.CSITUUSUA <> 'I'))\n"
                "HAVING COUNT(*) > 0"),
            {{QStringLiteral("NCODIUSUA"), GetActiveUser()},
             {QStringLiteral("CCLASDIUS"), AClassName.toUpper()}});
        if (c.next())
            row = TDiusRow{c[QStringLiteral("CCONSDIUS")].asString(),
                           c[QStringLiteral("CINCLDIUS")].asString(),
                           c[QStringLiteral("CALTEDIUS")].asString(),
                           c[QStringLiteral("CCANCDIUS")].asString()};
    }
    // Only a connection opened here is closed; a session passed in stays as the caller had it.
    if (own)
        own->Disconnect();
    return DecideUserPriv(DExFindClass(AClassName.toUpper()), row, ModoReadOnly());
}

std::map<QString, std::unique_ptr<TDModulo>> &TDModulo::GetModulos()
{
    static std::map<QString, std::unique_ptr<TDModulo>> modules;
    return modules;
}

TDModulo *TDModulo::AddModulo(std::uint32_t AID, const QString &ACaption)
{
    auto &modules = GetModulos();
    // Keys are decimal texts, so the map runs in text order: "10" comes before "2".
    const QString key = QString::number(AID);
    if (modules.count(key))
        throw EAssertionFailed(QStringLiteral("Já existe um Modulo com este ID!!"));
    auto *m = new TDModulo(AID, ACaption);
    modules[key].reset(m);
    return m;
}

std::map<QString, std::unique_ptr<TDModulo>> &TDModulo::SubModulos()
{
    if (!m_sub)
        m_sub = std::make_unique<std::map<QString, std::unique_ptr<TDModulo>>>();
    return *m_sub;
}

TDModulo *TDModulo::AddSubModulo(std::uint32_t AID, const QString &ACaption)
{
    // Registering globally first makes a duplicate ID throw before the sub-list is touched. The
    // global map and the sub-list each own a separate object, so a change to one does not show in
    // the other. Returning this lets calls be chained to add siblings.
    AddModulo(AID, ACaption);
    SubModulos()[QString::number(AID)] = std::make_unique<TDModulo>(AID, ACaption);
    return this;
}

std::vector<TChild> &ChildWindows()
{
    static std::vector<TChild> children;
    return children;
}

QObject *IsClassOpenedR(const char *className)
{
    auto &children = ChildWindows();
    // The search runs backwards so that the window added last wins. inherits also accepts derived
    // classes. Form is a plain pointer, so an entry must leave the list before its window is
    // destroyed.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (it->Form && it->Form->inherits(className)) {
            // The window is restored and raised by the GUI layer that tracks it.
            QMetaObject::invokeMethod(it->Form, "showNormal");
            QMetaObject::invokeMethod(it->Form, "raise");
            return it->Form;
        }
    return nullptr;
}

QString AppPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

}  // namespace framework
