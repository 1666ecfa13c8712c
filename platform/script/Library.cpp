// Host registration (Library, HostClass, declaration strings) and the static type helpers.

#include "platform/script/Internal.h"
#include "platform/script/Parser.h"

#include <algorithm>

namespace script {

// ---------------------------------------------------------------- types

const Type *simpleType(TK kind)
{
    // The kind is used as the index, so the rows must stand in the order of the TK enumerators; a
    // kind inserted there needs its row at the same place here. The table is static, so a kind
    // gives the same lasting pointer each time.
    static const Type table[] = {
        {TK::Void},    {TK::Variant},  {TK::Integer}, {TK::Int64},    {TK::Double},
        {TK::Currency}, {TK::Boolean}, {TK::String},  {TK::Char},     {TK::DateTime},
        {TK::Object},  {TK::Nil},      {TK::DynArray}, {TK::StaticArray}, {TK::OpenArray},
        {TK::SetLit},  {TK::Untyped},
    };
    return &table[int(kind)];
}

// Several names share a kind: byte, word and cardinal all become Integer, and typeName then says
// "Integer" for each. Letter case doesn't matter, and null means the name is not in this table.
const Type *simpleTypeByName(QStringView name)
{
    static const QHash<QString, TK> names = {
        {u"integer"_qs, TK::Integer},   {u"longint"_qs, TK::Integer},   {u"cardinal"_qs, TK::Integer},
        {u"word"_qs, TK::Integer},      {u"byte"_qs, TK::Integer},      {u"smallint"_qs, TK::Integer},
        {u"shortint"_qs, TK::Integer},  {u"int64"_qs, TK::Int64},       {u"double"_qs, TK::Double},
        {u"extended"_qs, TK::Double},   {u"real"_qs, TK::Double},       {u"single"_qs, TK::Double},
        {u"currency"_qs, TK::Currency}, {u"boolean"_qs, TK::Boolean},   {u"string"_qs, TK::String},
        {u"ansistring"_qs, TK::String}, {u"widestring"_qs, TK::String}, {u"unicodestring"_qs, TK::String},
        {u"char"_qs, TK::Char},         {u"widechar"_qs, TK::Char},     {u"ansichar"_qs, TK::Char},
        {u"tdatetime"_qs, TK::DateTime}, {u"tdate"_qs, TK::DateTime},   {u"ttime"_qs, TK::DateTime},
        {u"variant"_qs, TK::Variant},   {u"olevariant"_qs, TK::Variant}, {u"tobject"_qs, TK::Object},
    };
    if (name.isEmpty())
        return nullptr;
    auto it = names.constFind(name.toString().toCaseFolded());
    return it == names.constEnd() ? nullptr : simpleType(it.value());
}

QString typeName(const Type *t)
{
    switch (t->kind) {
    case TK::Void: return u"procedure"_qs;
    case TK::Variant: return u"Variant"_qs;
    case TK::Integer: return u"Integer"_qs;
    case TK::Int64: return u"Int64"_qs;
    case TK::Double: return u"Double"_qs;
    case TK::Currency: return u"Currency"_qs;
    case TK::Boolean: return u"Boolean"_qs;
    case TK::String: return u"String"_qs;
    case TK::Char: return u"Char"_qs;
    case TK::DateTime: return u"TDateTime"_qs;
    // An object type without a class, such as the row simpleType returns for TK::Object, goes by
    // TObject.
    case TK::Object: return t->cls ? t->cls->name() : u"TObject"_qs;
    case TK::Nil: return u"Pointer"_qs;
    case TK::DynArray:
    case TK::StaticArray: return u"array of "_qs + typeName(t->elem);
    // An open array without an element type is "array of const". Otherwise the element is named by
    // recursion, so nested arrays read "array of array of Integer".
    case TK::OpenArray: return t->elem ? u"array of "_qs + typeName(t->elem) : u"array of const"_qs;
    case TK::SetLit: return u"Set"_qs;
    case TK::Untyped: return u"Untyped"_qs;
    }
    return {};
}

bool isIntegral(const Type *t) { return t->kind == TK::Integer || t->kind == TK::Int64; }

bool isNumeric(const Type *t)
{
    // DateTime counts as a number. Boolean, Char and Variant don't, so callers that accept those
    // must test for them separately.
    switch (t->kind) {
    case TK::Integer:
    case TK::Int64:
    case TK::Double:
    case TK::Currency:
    case TK::DateTime: return true;
    default: return false;
    }
}

bool isStringy(const Type *t) { return t->kind == TK::String || t->kind == TK::Char; }

bool isOrdinal(const Type *t)
{
    return isIntegral(t) || t->kind == TK::Char || t->kind == TK::Boolean;
}

void LineTable::build(QStringView text)
{
    // starts holds the offset of each line's first character. It begins with 0, so even an empty
    // text has one line. For "a\r\nb\nc" the result is 0, 3, 5.
    starts.clear();
    starts.push_back(0);
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            // "\r\n" is one line break: without skipping the '\n' it would start a second line. A
            // lone '\r' breaks the line too.
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            starts.push_back(i + 1);
        } else if (c == u'\n') {
            starts.push_back(i + 1);
        }
    }
}

void LineTable::locate(int offset, int *line, int *column) const
{
    if (starts.empty() || offset < 0) {
        *line = 0;
        *column = 0;
        return;
    }
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    const int idx = int(it - starts.begin()) - 1;
    *line = idx + 1;
    *column = offset - starts[size_t(idx)] + 1;
}

QString Diagnostic::render() const
{
    // Indexed by kind, so the order must match the values of that enum.
    static const char16_t *kinds[] = {u"Error", u"Warning", u"Hint"};
    // The message text goes in last: if it came earlier, a "%2" inside it would be replaced by a
    // later arg() call.
    return u"[%1] (%2:%3) %4"_qs.arg(QStringView(kinds[kind])).arg(line).arg(column).arg(text);
}

// ---------------------------------------------------------------- declarations

namespace {

QString typeText(const ast::TypeSpec *t)
{
    // A missing type becomes an empty text, which parseDeclaration later tests to find parameters
    // without a type.
    if (!t)
        return {};
    if (!t->isArray)
        return t->name;
    if (t->ofConst)
        return u"array of const"_qs;
    // Builds the text from the outside in, for example "array[1..3] of Integer", calling itself
    // for the element type.
    QString s = u"array"_qs;
    if (t->isStatic)
        s += u"[%1..%2]"_qs.arg(t->lo).arg(t->hi);
    return s + u" of "_qs + typeText(t->element.get());
}

// nullopt means the expression is not a literal. That differs from the empty Variant returned for
// Unassigned, which is a valid default value.
std::optional<Variant> literalValue(const ast::Expr *e)
{
    using ast::ExprKind;
    switch (e->kind) {
    case ExprKind::IntLit: return Variant::fromInteger(e->ival);
    case ExprKind::FloatLit: return Variant(e->fval);
    case ExprKind::StrLit: return Variant(e->name);
    case ExprKind::Nil: return Variant::nil();
    case ExprKind::Name: {
        const QString n = e->name.toCaseFolded();
        if (n == u"true")
            return Variant(true);
        if (n == u"false")
            return Variant(false);
        if (n == u"null")
            return Variant::null();
        if (n == u"unassigned")
            return Variant();
        return std::nullopt;
    }
    case ExprKind::Unary:
        // The lexer yields no negative numbers: -5 arrives as a minus over the literal 5, and the
        // sign is applied here. A minus over anything but a plain number is not a literal.
        if (e->op == Tok::Minus && (e->a->kind == ExprKind::IntLit || e->a->kind == ExprKind::FloatLit))
            return e->a->kind == ExprKind::IntLit ? Variant::fromInteger(-e->a->ival) : Variant(-e->a->fval);
        return std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace

// Reads a host declaration with the script's own Parser and copies the result into a Signature.
// Types are kept as text, and this step doesn't check that they exist. A CompileError from the
// parser or from the checks below reaches the caller as std::invalid_argument, with the
// declaration cut to 200 characters.
Signature parseDeclaration(QStringView decl)
{
    try {
        if (decl.size() > 4096)
            throw CompileError(u"Declaration too long"_qs, 0);
        Parser p(decl);
        ParsedDecl d = p.parseDeclaration();
        Signature s;
        // Converted by number, so both enums must list their kinds in the same order. The same
        // holds for ParamMode below.
        s.kind = Signature::Kind(d.kind);
        s.name = d.name;
        s.resultType = typeText(d.result.get());
        bool seenDefault = false;
        for (const auto &pd : d.params) {
            Param prm;
            prm.name = pd.name;
            prm.type = typeText(pd.type.get());
            prm.mode = ParamMode(int(pd.mode));
            if (pd.defaultValue) {
                prm.defaultValue = literalValue(pd.defaultValue.get());
                if (!prm.defaultValue)
                    throw CompileError(u"Default value of '%1' must be a literal"_qs.arg(pd.name),
                                       pd.defaultValue->offset);
                // From here on each parameter needs a default, since only trailing arguments can
                // be left out. "function F(a: Integer = 1; b: Integer)" is refused at b.
                seenDefault = true;
            } else if (seenDefault) {
                throw CompileError(u"Parameter '%1' needs a default value"_qs.arg(pd.name), pd.offset);
            }
            // Only var, out and const parameters may go without a type.
            if (prm.type.isEmpty() && prm.mode != ParamMode::Var && prm.mode != ParamMode::Out
                && prm.mode != ParamMode::Const)
                throw CompileError(u"Parameter '%1' needs a type"_qs.arg(pd.name), pd.offset);
            s.params << prm;
        }
        return s;
    } catch (const CompileError &e) {
        throw std::invalid_argument(QStringLiteral("Bad declaration '%1': %2 (at %3)")
                                        .arg(decl.left(200), e.message)
                                        .arg(e.offset)
                                        .toStdString());
    }
}

// ---------------------------------------------------------------- HostClass

HostClass::HostClass(QString name, QString ancestor)
    : m_name(std::move(name)), m_ancestor(std::move(ancestor))
{
}

HostClass::~HostClass() = default;

HostClass &HostClass::property(QStringView decl, Getter get, Setter set)
{
    // This and the checks below run before m_members is touched, so a throw leaves the class as it
    // was.
    if (m_frozen)
        throw std::logic_error("HostClass: library is frozen");
    Signature sig = parseDeclaration(decl);
    if (sig.kind != Signature::Property)
        throw std::invalid_argument("HostClass::property needs a property declaration: "
                                    + decl.toString().toStdString());
    // The getter is required, while an empty setter is accepted.
    if (!get)
        throw std::invalid_argument("HostClass::property needs a getter");
    auto m = std::make_unique<ClassMember>();
    m->sig = std::move(sig);
    m->get = std::move(get);
    m->set = std::move(set);
    m_members.push_back(std::move(m));
    return *this;
}

HostClass &HostClass::method(QStringView decl, Method fn)
{
    if (m_frozen)
        throw std::logic_error("HostClass: library is frozen");
    Signature sig = parseDeclaration(decl);
    if (sig.kind == Signature::Property)
        throw std::invalid_argument("HostClass::method needs a procedure or function: "
                                    + decl.toString().toStdString());
    if (!fn)
        throw std::invalid_argument("HostClass::method needs a callback");
    // Each member has its own heap object, so pointers handed out by findMember stay valid when
    // m_members grows.
    auto m = std::make_unique<ClassMember>();
    m->sig = std::move(sig);
    m->method = std::move(fn);
    m_members.push_back(std::move(m));
    return *this;
}

const ClassMember *HostClass::findMember(QStringView name) const
{
    // Goes from this class up through its ancestors, so a member declared here hides an ancestor's
    // member of the same name. Within one class the earliest registration wins.
    for (const HostClass *c = this; c; c = c->m_ancestorClass)
        for (const auto &m : c->m_members)
            if (m->sig.name.compare(name, Qt::CaseInsensitive) == 0)
                return m.get();
    return nullptr;
}

bool HostClass::derivesFrom(const HostClass *other) const
{
    // A class counts as derived from itself. A null other gives false, because the loop ends
    // before c is null.
    for (const HostClass *c = this; c; c = c->m_ancestorClass)
        if (c == other)
            return true;
    return false;
}

// ---------------------------------------------------------------- Library

Library::Library() = default;
Library::~Library() = default;

void Library::checkOpen() const
{
    if (m_frozen)
        throw std::logic_error("Library is frozen");
}

HostClass &Library::addClass(QStringView name, QStringView ancestor)
{
    checkOpen();
    if (findClass(name))
        throw std::invalid_argument("Class registered twice: " + name.toString().toStdString());
    auto cls = std::make_unique<HostClass>(name.toString(), ancestor.toString());
    if (ancestor.compare(u"TObject", Qt::CaseInsensitive) != 0) {
        // The ancestor must be registered before its descendants. This also rules out cycles,
        // which the loops in findMember and derivesFrom rely on to end. TObject is not looked up
        // and leaves the class at the top of its chain.
        cls->m_ancestorClass = findClass(ancestor);
        if (!cls->m_ancestorClass)
            throw std::invalid_argument("Unknown ancestor class: " + ancestor.toString().toStdString());
    }
    m_classes.push_back(std::move(cls));
    // The class sits in its own heap object, so the caller may keep this reference while more
    // classes are added.
    return *m_classes.back();
}

void Library::addFunction(QStringView decl, Fn fn, QString category, QString description)
{
    checkOpen();
    Signature sig = parseDeclaration(decl);
    if (sig.kind == Signature::Property)
        throw std::invalid_argument("Library::addFunction needs a procedure or function: "
                                    + decl.toString().toStdString());
    if (!fn)
        throw std::invalid_argument("Library::addFunction needs a callback");
    auto e = std::make_unique<FunctionEntry>();
    // sig.name is copied here before sig is moved on the next line; the other order would record
    // an emptied name. Unlike classes, a repeated function name is not refused.
    e->info = FunctionInfo{sig.name, decl.toString().trimmed(), std::move(category), std::move(description)};
    e->sig = std::move(sig);
    e->fn = std::move(fn);
    m_functions.push_back(std::move(e));
}

void Library::addGlobal(QStringView name, QStringView typeName)
{
    checkOpen();
    // Neither the type name nor a repeated name is checked here. With duplicates, findGlobal
    // returns the earliest.
    m_globals.push_back({name.toString(), typeName.toString()});
}

void Library::addConstant(QStringView name, const Variant &value)
{
    checkOpen();
    m_constants.push_back({name.toString(), value});
}

void Library::freeze()
{
    if (m_frozen)
        return;
    // The index is filled before m_frozen is set, because findFunction relies on it alone once the
    // flag is true. It holds plain pointers to entries that m_functions owns.
    for (const auto &f : m_functions)
        if (!m_functionIndex.contains(f->sig.name.toCaseFolded()))  // the first registration wins
            m_functionIndex.insert(f->sig.name.toCaseFolded(), f.get());
    m_frozen = true;
    // Classes carry their own flag, since a reference kept from addClass could otherwise still add
    // members through property() or method().
    for (auto &c : m_classes)
        c->m_frozen = true;
}

QList<FunctionInfo> Library::functions() const
{
    QList<FunctionInfo> out;
    for (const auto &f : m_functions)
        out << f->info;
    return out;
}

const Library::FunctionEntry *Library::findFunction(QStringView name) const
{
    // Both ways return the first registration of a name, so freezing doesn't change which function
    // is found; it only replaces the linear search with a hash lookup.
    if (m_frozen)
        return m_functionIndex.value(name.toString().toCaseFolded(), nullptr);
    for (const auto &f : m_functions)
        if (f->sig.name.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

const HostClass *Library::findClass(QStringView name) const
{
    for (const auto &c : m_classes)
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

const Library::GlobalEntry *Library::findGlobal(QStringView name) const
{
    for (const auto &g : m_globals)
        if (g.name.compare(name, Qt::CaseInsensitive) == 0)
            return &g;
    return nullptr;
}

const Library::ConstantEntry *Library::findConstant(QStringView name) const
{
    // As with globals, the earliest entry wins, and the result points into the container itself,
    // not to a separately owned object.
    for (const auto &c : m_constants)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

}  // namespace script
