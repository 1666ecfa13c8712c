#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringView>

#include "platform/expr/Types.h"

namespace expr::detail {

enum class TokenKind {
    End,
    Invalid, // a lexical fault; its text is the message, reported when the parser reaches it
    Integer,
    Double,
    String,
    Identifier,
    Slot,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
};

// A piece of a string literal: plain text, or the text form of a field slot.
struct TextPiece
{
    QString text;
    int slot = -1;
};

struct Token
{
    TokenKind kind = TokenKind::End;
    int offset = 0;
    int length = 0;
    QString text; // identifier as written, or the decoded string literal
    std::int64_t integer = 0;
    double number = 0;
    int slot = -1; // TokenKind::Slot
    std::vector<TextPiece> pieces; // a string literal holding field placeholders
};

// Where a slot stands in the authored text, for displayText.
struct Occurrence
{
    int slot = -1;
    int offset = 0;
    int length = 0;
    bool inLiteral = false;
};

struct LexOutput
{
    std::vector<Token> tokens; // ends with one End token
    QList<Slot> slotDefs;
    std::vector<Occurrence> occurrences; // in text order
};

// One pass over the authored text: placeholders become slots here and nowhere else. A lexical
// fault ends the tokens with an Invalid one, so the parser reports faults in text order.
void tokenize(QStringView text, const Context &context, LexOutput &out);

// The token as the user wrote it, for "unexpected" messages.
QString describe(const Token &token, QStringView text);

} // namespace expr::detail
