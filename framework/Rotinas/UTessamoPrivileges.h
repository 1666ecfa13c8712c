#pragma once

// User rights on form classes, the tag-bit convention of controls, and the shell's process-wide
// registries of menu classes, modules and open child windows.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace framework {

class TKvConnection;

// ---- tag bits ----
inline constexpr int ctag_NAO_MUDA_COR = 256;
inline constexpr int ctag_NAO_MUDA_FONTE = 512;
inline constexpr int ctag_NAO_MUDA_ALINHA = 1024;
inline constexpr int ctag_DONT_WM_NEXTDLGCTL = 8192;
inline constexpr int ctag_NAO_GERA_UPDATE = 32768;
// True when every bit of OP is set in TAG.
bool TagExists(int OP, int TAG);

struct TRecClassesOfTag
{
    QString ClassRef;
    QStringList Defs;
};
void AddRecClassesOfTag(const TRecClassesOfTag &entry);
const std::vector<TRecClassesOfTag> &RecClassesOfTag();

// ---- rights ----
enum TUserPriv { npSelect = 1, npInsert = 2, npUpdate = 4, npDelete = 8 };
using TUserPrivSet = std::uint8_t;  // bits of TUserPriv
inline constexpr TUserPrivSet AllPrivs = 15;

enum TShowMode { smNormal, smModal, smExecute };

class TClassesDoMenu
{
public:
    TClassesDoMenu(const QString &AClasse, void *AClasseVar, TShowMode AShowMode, int ANode,
                   bool AReqSession, std::uint8_t AUsersAllowed, std::uint32_t AAreasLiberada,
                   bool AMatrizOnly, std::uint16_t ARestringeEmpresa);
    // Entries with a menu action derive from this class and live in the same lists.
    virtual ~TClassesDoMenu() = default;

    QString FClasse;  // the form class, by name
    void *FClasseVar;
    TShowMode FShowMode;
    int FNode;
    std::uint8_t FUsersAllowed;
    std::uint32_t FAreasLiberada;
    bool FMatrizOnly;
    bool FReqSession;
    std::uint16_t FRestringeEmpresa;
    QString FCaption;

    std::vector<std::unique_ptr<TClassesDoMenu>> &GetSubClasses();
    bool PossuiSubClasses() const { return m_subClasses && !m_subClasses->empty(); }
    QString GetClassName() const { return FClasse; }
    bool Restrito() const { return FUsersAllowed || FAreasLiberada || FRestringeEmpresa; }

private:
    std::unique_ptr<std::vector<std::unique_ptr<TClassesDoMenu>>> m_subClasses;
};

// The two process-wide lists of registered menu classes.
std::vector<std::unique_ptr<TClassesDoMenu>> &MenuClassList(int which);
TClassesDoMenu *DExFindClass(const QString &AClasse);

// The rights row of a class: "S"/"N" per right.
struct TDiusRow
{
    QString CCONSDIUS, CINCLDIUS, CALTEDIUS, CCANCDIUS;
};
// The decision once the rights statement has run.
TUserPrivSet DecideUserPriv(const TClassesDoMenu *registered, const std::optional<TDiusRow> &row,
                            bool readOnly);
// The unit's read-only mode: on in this product.
bool &ModoReadOnly();
// The active user the rights are read for (0 in this product).
int &GetActiveUser();
// Reads the rights of the active user on a class; without a session the "BI" definition is used.
TUserPrivSet GetActiveUserPriv(const QString &AClassName, TKvConnection *ASession);

// ---- modules ----
class EAssertionFailed : public std::runtime_error
{
public:
    explicit EAssertionFailed(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

class TDModulo
{
public:
    TDModulo(std::uint32_t id, const QString &caption) : ID(id), Caption(caption) {}
    std::uint32_t ID;
    QString Caption;

    static std::map<QString, std::unique_ptr<TDModulo>> &GetModulos();
    static TDModulo *AddModulo(std::uint32_t AID, const QString &ACaption);
    TDModulo *AddSubModulo(std::uint32_t AID, const QString &ACaption);
    std::map<QString, std::unique_ptr<TDModulo>> &SubModulos();

private:
    std::unique_ptr<std::map<QString, std::unique_ptr<TDModulo>>> m_sub;
};

// ---- child windows and program folder ----
struct TChild
{
    std::uintptr_t Handle = 0;
    QObject *Form = nullptr;
};
std::vector<TChild> &ChildWindows();
// The last tracked child whose form is of that class (by class name); null when none.
QObject *IsClassOpenedR(const char *className);
QString AppPath();

}  // namespace framework
