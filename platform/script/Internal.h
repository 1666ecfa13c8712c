#pragma once

// Shared by the checker and the interpreter: static types, the resolved program, the per-instance
// run-time state and the script's own exception types. Not part of the public interface.

#include "platform/script/Script.h"

#include <QHash>

#include <chrono>
#include <deque>

namespace script {

namespace rtl = platform::rtl;
using VariantList = platform::rtl::VariantList;

enum class TK : std::uint8_t {
    Void,
    Variant,
    Integer,
    Int64,
    Double,
    Currency,
    Boolean,
    String,
    Char,
    DateTime,
    Object,
    Nil,
    DynArray,
    StaticArray,
    OpenArray,  // array of const / array of T as a parameter
    SetLit,     // a set literal before it meets its context
    Untyped,    // var A without type
};

struct Type {
    TK kind = TK::Variant;
    const HostClass *cls = nullptr;  // Object: the class; null = TObject
    const Type *elem = nullptr;      // arrays
    qint64 lo = 0, hi = -1;          // StaticArray
};

const Type *simpleType(TK kind);
QString typeName(const Type *t);
bool isIntegral(const Type *t);   // Integer, Int64
bool isNumeric(const Type *t);    // Integer, Int64, Double, Currency, DateTime
bool isStringy(const Type *t);    // String, Char
bool isOrdinal(const Type *t);    // Integer, Int64, Char, Boolean
// Resolves a simple type name (Integer, Longint, String, ...); nullptr when it is not one.
const Type *simpleTypeByName(QStringView name);

struct LineTable {
    std::vector<int> starts;  // offset of each line's first character
    void build(QStringView text);
    void locate(int offset, int *line, int *column) const;
};

struct ClassMember {
    Signature sig;
    Getter get;
    Setter set;
    Method method;
    bool isProperty() const { return sig.kind == Signature::Property; }
};

struct ENode;
struct SNode;

struct RoutineInfo {
    QString name;
    Signature sig;
    bool isFunction = false;
    std::vector<const Type *> paramTypes;
    std::vector<int> paramSlot;    // value parameters: index in vals; var parameters: in refs
    std::vector<bool> paramByRef;
    std::vector<std::optional<Variant>> defaults;
    int minArgs = 0;
    const Type *resultType = nullptr;
    int resultSlot = -1;
    std::vector<std::pair<int, const Type *>> locals;  // slots reset to zero on entry
    int frameSize = 0;
    int refCount = 0;
    std::unique_ptr<SNode> body;
    const LineTable *lines = nullptr;
    int offset = 0;
    bool defined = false;
    RoutineInfo();
    ~RoutineInfo();
};

struct GlobalInfo {
    QString name;
    const Type *type = nullptr;
    Variant initValue;  // constant initial value (the type's zero when none is given)
};

struct HostGlobalInfo {
    QString name;
    const Type *type = nullptr;
};

struct ProgramData {
    QString source;
    LineTable lines;
    std::vector<std::shared_ptr<const Library>> libs;
    Options options;
    std::deque<Type> typeArena;
    QHash<const HostClass *, const Type *> classTypes;
    std::vector<std::unique_ptr<RoutineInfo>> routines;  // declaration order
    QHash<QString, RoutineInfo *> routineByName;         // folded
    std::vector<GlobalInfo> globals;
    QHash<QString, int> globalByName;
    QHash<QString, std::pair<Variant, const Type *>> constants;
    std::vector<HostGlobalInfo> hostGlobals;
    QHash<QString, int> hostGlobalByName;
    std::unique_ptr<RoutineInfo> mainBlock;  // always present (may have an empty body)
    bool hasMain = false;
    int maxFrame = 1;
    int maxRefs = 1;
    ProgramData();
    ~ProgramData();

    const Type *classType(const HostClass *cls) const;
    const HostClass *findClass(QStringView name) const;
};

// ---- run time ----

struct ExceptionObject {
    QString message;
};

struct Frame {
    Variant *vals = nullptr;
    Variant **refs = nullptr;
    const RoutineInfo *routine = nullptr;
    Frame *parent = nullptr;
    int pos = 0;
};

struct FrameStore {
    std::vector<Variant> vals;
    std::vector<Variant *> refs;
    Frame frame;
};

// A catchable script error travelling through the interpreter.
struct ScriptError {
    QString message;
    Variant object;  // the Exception object
    RunError where;  // position, routine and stack where it was raised
};

// Ends the top-level call: budget, depth, size limits and cancellation.
struct ScriptAbort {
    RunError error;
};

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct ExprInfo {
    QString text;
    std::deque<Type> types;
    LineTable lines;
    RoutineInfo routine;  // frame for the expression (no locals)
    std::unique_ptr<ENode> node;
    ExprInfo();
    ~ExprInfo();
};

struct InstanceData {
    Instance *self = nullptr;
    std::shared_ptr<const Program> program;
    const ProgramData *prog = nullptr;
    std::vector<Variant> globals;
    std::vector<Variant> hostGlobals;
    std::vector<Variant> slotValues;
    std::vector<std::unique_ptr<FrameStore>> frames;
    int sp = 0;  // frames in use
    Frame *frame = nullptr;
    Budget budget;
    const std::atomic<bool> *cancel = nullptr;
    void *host = nullptr;
    FormatSettings fs;
    std::function<double()> clock;
    std::vector<std::unique_ptr<ExprInfo>> exprs;
    std::vector<std::unique_ptr<ExceptionObject>> exceptions;
    std::vector<const ScriptError *> handling;  // errors being handled, for "raise;"
    CallContext cc;

    // budget state of the running top-level call
    int level = 0;  // nested top-level entries (host re-entry)
    int countdown = 0;
    qint64 stepsLeft = 0;
    std::chrono::steady_clock::time_point started;
    qint64 sharedWallMs = 0;  // 0 = no shared clock
    std::chrono::steady_clock::time_point sharedDeadline;

    explicit InstanceData(Instance *owner);
    ~InstanceData();

    inline void step()
    {
        if (--countdown < 0)
            checkpoint();
    }
    void checkpoint();
    FrameStore &reserveFrame();
    [[noreturn]] void abort(RunError::Kind kind, const QString &message);
    [[noreturn]] void fail(const QString &message);  // catchable error at the current position
    ScriptError makeError(const QString &message);
    RunError where() const;
    Variant newException(const QString &message);
};

const HostClass &exceptionClass();

// Conversion to a static type for storage; throws rtl::EVariantError or ScriptError.
Variant coerce(InstanceData &c, const Variant &v, const Type *t);
Variant coerceFs(const FormatSettings &fs, const Variant &v, const Type *t);
Variant zeroValue(const Type *t);
bool truth(InstanceData &c, const Variant &v);
void checkSize(InstanceData &c, const Variant &v);

}  // namespace script
