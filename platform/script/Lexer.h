#pragma once

// Tokens of the script language. The lexer works on the exact text handed to the compiler, so
// every offset is a UTF-16 index into that text.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace script {

enum class Tok : std::uint8_t {
    Eof,
    Ident,
    Int,
    Float,
    String,
    Placeholder,  // %NAME% of a calculated-field expression
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Assign,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Comma,
    Semi,
    Colon,
    Dot,
    DotDot,
    // reserved words
    KwAnd,
    KwArray,
    KwBegin,
    KwCase,
    KwConst,
    KwDiv,
    KwDo,
    KwDownto,
    KwElse,
    KwEnd,
    KwExcept,
    KwFinally,
    KwFor,
    KwFunction,
    KwIf,
    KwIn,
    KwMod,
    KwNil,
    KwNot,
    KwOf,
    KwOr,
    KwProcedure,
    KwProgram,
    KwRaise,
    KwRepeat,
    KwShl,
    KwShr,
    KwThen,
    KwTo,
    KwTry,
    KwUntil,
    KwUses,
    KwVar,
    KwWhile,
    KwWith,
    KwXor,
};

// A piece of a string constant that holds %NAME% placeholders: literal text, or (field not
// empty) the text of that field's value, read per row.
struct TextPiece {
    QString text;
    QString field;
    int offset = 0;
};

struct Token {
    Tok kind = Tok::Eof;
    int offset = 0;
    int length = 0;
    QString text;        // identifier as written, string value, placeholder name
    qint64 ival = 0;     // Int
    double fval = 0;     // Float
    bool wide = false;   // Int that does not fit 32 bits
    std::vector<TextPiece> pieces;  // String with placeholders inside its quotes; else empty
};

// A compile error at an offset; the compiler turns it into a Diagnostic with line and column.
struct CompileError : std::runtime_error {
    CompileError(const QString &msg, int off)
        : std::runtime_error(msg.toStdString()), message(msg), offset(off) {}
    QString message;
    int offset;
};

struct LexHint {
    QString text;
    int offset;
};

class Lexer {
public:
    // placeholders: names recognised as %NAME% (longest first, case-insensitive); empty = none.
    explicit Lexer(QStringView src, QStringList placeholders = {});

    Token next();  // throws CompileError
    // Continues lexing at pos; the parser reads layout references itself and resumes after them.
    void seek(int pos) { m_pos = pos; }
    const std::vector<LexHint> &hints() const { return m_hints; }

    // How a token is named in "'x' expected but 'y' found".
    static QString describe(const Token &t);
    static QString spelling(Tok k);
    static bool isKeyword(Tok k) { return k >= Tok::KwAnd; }
    static QString fold(QStringView s) { return s.toString().toCaseFolded(); }

private:
    void skipBlanksAndComments();
    Token lexNumber(int start);
    Token lexString(int start);
    Token lexIdent(int start);
    bool atLineEnd(int i) const;
    char32_t codeAt(int i, int *len) const;
    // The known placeholder name written at i ("%NAME%" with '%' at i), or an empty text.
    QString placeholderAt(int i, bool insideQuotes) const;

    QStringView m_src;
    int m_pos = 0;
    QStringList m_placeholders;  // sorted longest first
    std::vector<LexHint> m_hints;
};

}  // namespace script
