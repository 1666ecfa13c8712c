#pragma once

#include "platform/script/Ast.h"

namespace script {

// A host declaration string parsed: "procedure N(...)", "function N(...): T", "property N: T".
struct ParsedDecl {
    enum Kind { Procedure, Function, Property } kind = Procedure;
    QString name;
    std::vector<ast::ParamDecl> params;
    std::shared_ptr<ast::TypeSpec> result;  // functions and properties
};

// Recursive-descent parser; stops at the first error by throwing CompileError.
class Parser {
public:
    static constexpr int maxNesting = 256;
    static constexpr int maxChain = 512;  // operators or postfix parts in one expression tree

    // layoutRefs: a '<' in operand position starts a <Name> or <DataSet."Field"> reference.
    explicit Parser(QStringView src, QStringList placeholders = {}, bool layoutRefs = false);

    std::unique_ptr<ast::Program> parseProgram();
    ast::ExprPtr parseStandaloneExpression();
    ParsedDecl parseDeclaration();

private:
    void advance();
    [[noreturn]] void expected(const QString &what) const;
    void expect(Tok k);
    QString expectIdent();
    bool isIdent(const char16_t *word) const;

    void parseConstSection(std::vector<ast::ConstDecl> &out);
    void parseVarSection(std::vector<ast::VarDecl> &out);
    std::unique_ptr<ast::Routine> parseRoutine();
    void parseParams(std::vector<ast::ParamDecl> &out);
    std::shared_ptr<ast::TypeSpec> parseType();
    qint64 parseBound();

    ast::StmtPtr parseStatement();
    void parseStatementList(std::vector<ast::StmtPtr> &out, std::initializer_list<Tok> enders,
                            bool stopAtOtherwise = false);
    ast::StmtPtr parseBlock();
    ast::StmtPtr parseCase();
    ast::StmtPtr parseTry();

    ast::ExprPtr parseExpr();
    ast::ExprPtr parseSimple();
    ast::ExprPtr parseTerm();
    ast::ExprPtr parseFactor();
    ast::ExprPtr parsePostfix(ast::ExprPtr e);
    ast::ExprPtr parseLayoutRef();
    void parseArgs(std::vector<ast::ExprPtr> &out, Tok close);
    ast::ExprPtr makeBinary(Tok op, int offset, ast::ExprPtr a, ast::ExprPtr b);

    struct Depth {
        explicit Depth(Parser &p);
        ~Depth() { --m_p.m_depth; }
        Parser &m_p;
    };

    QStringView m_src;
    Lexer m_lex;
    Token m_tok;
    int m_prevEnd = 0;
    int m_depth = 0;
    bool m_layoutRefs = false;
};

}  // namespace script
