#pragma once

// The Pascal-subset script engine: compile a Program once (immutable, shareable between threads),
// run it in an Instance (one per opener, one thread at a time). Scripts reach only the standard
// library and what the host registers in its Libraries.

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace script {

using Variant = platform::rtl::Variant;
using FormatSettings = platform::rtl::FormatSettings;

class Instance;
class Library;
class Program;
struct ProgramData;
struct RoutineInfo;
struct ExprInfo;
struct InstanceData;
struct ClassMember;

// A host callback raises this to give the script a catchable error with its own text.
struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit HostError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct CallContext {
    Instance &instance;
    void *host;
};

using Fn = std::function<Variant(CallContext &, std::span<Variant> args)>;
using Method = std::function<Variant(CallContext &, void *self, std::span<Variant> args)>;
using Getter = std::function<Variant(CallContext &, void *self)>;
using Setter = std::function<void(CallContext &, void *self, const Variant &)>;

enum class ParamMode { Value, Const, Var, Out };

struct Param {
    QString name;
    QString type;   // as written ("Integer", "array of const", "TFiltro"); empty = untyped
    ParamMode mode = ParamMode::Value;
    std::optional<Variant> defaultValue;
};

struct Signature {
    enum Kind { Procedure, Function, Property } kind = Procedure;
    QString name;
    QList<Param> params;
    QString resultType;  // empty for procedures
};

// Parses "procedure N(...)", "function N(...): T" or "property N: T"; a bad declaration throws
// std::invalid_argument naming the fault.
Signature parseDeclaration(QStringView decl);

struct Diagnostic {
    enum Kind { Error, Warning, Hint } kind = Error;
    int line = 0;
    int column = 0;
    int offset = -1;
    QString text;
    QString render() const;  // "[Error] (12:5) Undeclared identifier 'Foo'"
};

struct RunError {
    enum Kind { Raised, StepLimit, TimeLimit, DepthLimit, SizeLimit, Cancelled };
    Kind kind = Raised;
    QString message;
    QString routine;  // "Main" for the main block
    int line = 0;
    int column = 0;
    int offset = -1;
    QStringList stack;  // innermost first: "Routine.line:column"
};

struct Budget {
    qint64 steps = 5'000'000;
    qint64 wallMs = 2'000;  // 0 = no time limit
    int maxDepth = 200;
};

struct FunctionInfo {
    QString name;
    QString declaration;
    QString category;
    QString description;
};

struct Options {
    QStringList placeholders;  // field names read as %NAME% slots
    bool layoutRefs = false;
    std::function<std::function<Variant()>(QStringView name, QStringView field)> refs;
};

class HostClass {
public:
    HostClass(QString name, QString ancestor);
    HostClass(const HostClass &) = delete;
    HostClass &operator=(const HostClass &) = delete;
    ~HostClass();

    HostClass &property(QStringView decl, Getter get, Setter set = {});  // no setter = read-only
    HostClass &method(QStringView decl, Method fn);

    const QString &name() const { return m_name; }
    const QString &ancestorName() const { return m_ancestor; }
    const HostClass *ancestor() const { return m_ancestorClass; }
    const ClassMember *findMember(QStringView name) const;  // searches the ancestors too
    bool derivesFrom(const HostClass *other) const;

private:
    friend class Library;
    QString m_name;
    QString m_ancestor;
    const HostClass *m_ancestorClass = nullptr;
    std::vector<std::unique_ptr<ClassMember>> m_members;
    bool m_frozen = false;
};

class Library {
public:
    Library();
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    HostClass &addClass(QStringView name, QStringView ancestor = u"TObject");
    void addFunction(QStringView decl, Fn fn, QString category = {}, QString description = {});
    void addGlobal(QStringView name, QStringView typeName);
    void addConstant(QStringView name, const Variant &value);
    void freeze();
    bool frozen() const { return m_frozen; }
    QList<FunctionInfo> functions() const;

    static std::shared_ptr<const Library> standard();

    struct FunctionEntry {
        Signature sig;
        Fn fn;
        FunctionInfo info;
    };
    struct GlobalEntry {
        QString name;
        QString typeName;
    };
    struct ConstantEntry {
        QString name;
        Variant value;
    };
    const FunctionEntry *findFunction(QStringView name) const;
    const HostClass *findClass(QStringView name) const;
    const GlobalEntry *findGlobal(QStringView name) const;
    const ConstantEntry *findConstant(QStringView name) const;
    const std::vector<std::unique_ptr<FunctionEntry>> &functionEntries() const { return m_functions; }
    const std::vector<GlobalEntry> &globals() const { return m_globals; }
    const std::vector<std::unique_ptr<HostClass>> &classes() const { return m_classes; }

private:
    void checkOpen() const;
    std::vector<std::unique_ptr<HostClass>> m_classes;
    std::vector<std::unique_ptr<FunctionEntry>> m_functions;
    std::vector<GlobalEntry> m_globals;
    std::vector<ConstantEntry> m_constants;
    QHash<QString, const FunctionEntry *> m_functionIndex;  // folded names, built by freeze()
    bool m_frozen = false;
};

struct ProcRef {
    const RoutineInfo *routine = nullptr;
};

struct ExprRef {
    int index = -1;
};

class Program {
public:
    // nullptr when there is an error; *messages receives every diagnostic (errors, warnings, hints).
    static std::shared_ptr<const Program> compile(QStringView src,
                                                  std::vector<std::shared_ptr<const Library>> libs,
                                                  const Options &options, QList<Diagnostic> *messages);
    ~Program();

    QStringList procedureNames() const;  // script routines in declaration order, as written
    bool declares(QStringView name) const;
    std::optional<Signature> signature(QStringView name) const;

    const ProgramData &data() const { return *d; }

private:
    Program();
    std::unique_ptr<ProgramData> d;
};

class Instance {
public:
    explicit Instance(std::shared_ptr<const Program> program);
    ~Instance();
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    void bindGlobal(QStringView name, const Variant &value);  // host global or script global
    void setSlots(std::span<const Variant> values);           // %NAME% values in field order
    void setBudget(Budget budget);
    // One wall clock for every top-level call from now on (a report preparation), on top of the
    // per-call budget; 0 clears it. Exceeding it stops the call like the per-call time limit.
    void setSharedTimeLimit(qint64 wallMs);
    void setCancel(const std::atomic<bool> *flag);
    void setHostData(void *host);
    void setFormatSettings(FormatSettings fs);
    void setClock(std::function<double()> clock);

    std::optional<RunError> runMain();  // resets globals, then runs the main block (if any)
    std::optional<ProcRef> find(QStringView name) const;
    std::optional<RunError> call(const ProcRef &proc, std::span<Variant> args, Variant *result = nullptr);
    std::optional<ExprRef> compileExpression(QStringView text, QList<Diagnostic> *messages);
    std::optional<RunError> evaluate(const ExprRef &expr, Variant *result);

    const Program &program() const;
    const FormatSettings &formatSettings() const;
    double now() const;  // the instance clock (TDateTime)
    void *hostData() const;
    InstanceData &data() { return *d; }

private:
    std::unique_ptr<InstanceData> d;
};

// A Variant that refers to a host object of the given class; a null pointer gives nil.
Variant objectRef(const HostClass &cls, void *p);

}  // namespace script
