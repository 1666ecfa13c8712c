/*
 * Makes the inputs of the signing tests by driving openssl and the qpdf library. makeId sets up a
 * small certificate authority in a subdirectory of its own, creates a key and a request,
 * self-signs it for the given dates and packs key and certificate as a PKCS#12 file; makePdf
 * assembles a document object by object. Both write inside the caller's QTemporaryDir, so the
 * paths they return are good only while that object lives.
 */
#pragma once

// Digital IDs made at test time with the openssl command, and small PDFs made with qpdf.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

namespace signertest {

// Runs a program with its arguments; answers its standard output, fails the test on exit != 0.
inline QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    // A caller that passes exitCode judges it alone; without one, a non-zero exit is recorded as a
    // test failure.
    if (exitCode)
        *exitCode = p.exitCode();
    else
        EXPECT_EQ(p.exitCode(), 0)
            << program.toStdString() << " " << args.join(' ').toStdString() << "\n"
            << p.readAllStandardError().toStdString();
    // Standard error follows standard output because openssl cms reports "Verification successful"
    // there, and verifyWithOpenssl searches this result for it.
    return p.readAllStandardOutput() + p.readAllStandardError();
}

inline QString asn1Time(const QDateTime &t)
{
    // Converted to UTC first, so that the Z holds: 31 December 2024, 23:59:59 UTC gives
    // 20241231235959Z.
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z';
}

struct TestId
{
    QString pfx;
    QString certPem;
    QString password;
};

// A self-signed ID valid from `from` to `to`, made by "openssl ca -selfsign".
inline TestId makeId(const QTemporaryDir &dir, const QString &name, const QString &subject,
                     const QString &email, const QDateTime &from, const QDateTime &to,
                     bool legacy = false)
{
    const QString base = dir.filePath(name);
    QDir().mkpath(base);
    // openssl ca wants its database file to exist, even empty; the temporary QFile closes it at
    // once.
    QFile(base + "/index.txt").open(QIODevice::WriteOnly);
    {
        // The block ends the life of both files, which flushes them before openssl reads them.
        QFile serial(base + "/serial");
        serial.open(QIODevice::WriteOnly);
        serial.write("1000\n");
        QFile cfg(base + "/ca.cnf");
        cfg.open(QIODevice::WriteOnly);
        cfg.write(
            QStringLiteral("[ca]\ndefault_ca = d\n[d]\ndatabase = %1/index.txt\n"
                           "new_certs_dir = %1\nserial = %1/serial\ndefault_md = sha256\n"
                           "policy = p\nunique_subject = no\n[p]\ncommonName = supplied\n"
                           "organizationName = optional\nemailAddress = optional\n"
                           "[v3]\nkeyUsage = digitalSignature, nonRepudiation\n%2")
                .arg(base, email.isEmpty() ? QString() : "subjectAltName = email:" + email + "\n")
                .toUtf8());
    }
    QString dn = "/CN=" + subject + "/O=Korvane Pruebas";
    run("openssl",
        {"req", "-new", "-utf8", "-newkey", "rsa:2048", "-nodes", "-keyout", base + "/key.pem",
         "-out", base + "/req.csr", "-subj", dn});
    // The ca command takes explicit start and end dates, which is how expired and not yet valid
    // IDs are made; -batch keeps it from waiting for answers.
    run("openssl",
        {"ca", "-batch", "-utf8", "-config", base + "/ca.cnf", "-selfsign", "-keyfile",
         base + "/key.pem", "-in", base + "/req.csr", "-out", base + "/cert.pem", "-startdate",
         asn1Time(from), "-enddate", asn1Time(to), "-notext", "-extensions", "v3"});
    TestId id {base + "/id.pfx", base + "/cert.pem", QStringLiteral("clave-") + name};
    QStringList args {
        "pkcs12",           "-export", "-inkey", base + "/key.pem", "-in",
        base + "/cert.pem", "-out",    id.pfx,   "-passout",        "pass:" + id.password};
    // An OpenSSL 3 option that packs the file with the older PKCS#12 algorithms.
    if (legacy)
        args << "-legacy";
    run("openssl", args);
    return id;
}

// A PDF of `pages` pages, each with a line of text.
inline QString makePdf(const QTemporaryDir &dir, const QString &name, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    // One indirect font object, shared by the resources of each page.
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    for (int i = 1; i <= pages; ++i) {
        QPDFObjectHandle content = QPDFObjectHandle::newStream(
            &pdf, "BT /F1 24 Tf 72 720 Td (Pagina " + std::to_string(i) + ") Tj ET");
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Contents", content);
        page.replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
        page.getKey("/Resources").replaceKey("/Font", QPDFObjectHandle::newDictionary());
        page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
        // False appends the page after the existing ones, so page order follows i.
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    const QString path = dir.filePath(name);
    // The writer keeps the file name's pointer until write(): the bytes must outlive it.
    const QByteArray file = path.toLocal8Bit();
    QPDFWriter w(pdf, file.constData());
    w.setStaticID(false);
    w.write();
    return path;
}

inline QByteArray readAll(const QString &path)
{
    // A file that does not open reads as an empty array.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace signertest
