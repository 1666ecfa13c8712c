/*
 * Shows an error in a modal dialog and lets the user copy, mail, print or inspect it. The
 * constructor builds the widgets and connects each button to its handler, and ShowError keeps the
 * dialog running until it is closed. User text and original text are kept apart: the memo shows
 * the first, mail and print send the second, and copy takes both when they differ. The details
 * grid stays empty until its button runs the statement on a separate BI connection.
 */
#include "framework/Forms/UErros.h"

#include "framework/Gui/UShellOpen.h"
#include "framework/HostForm/UMenu.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/TKvConnection.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace framework {

namespace {

// Buttons take no focus and are not auto-default, so Enter is left to keyPressEvent. The icon
// comes from the parent's style, so parent must not be null.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption,
                        const QString &hint, QStyle::StandardPixmap icon)
{
    auto *b = new QPushButton(parent->style()->standardIcon(icon), caption, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    return b;
}

QString nowText()
{
    return platform::rtl::DateTimeToStr(platform::rtl::fromQDateTime(QDateTime::currentDateTime()),
                                        platform::rtl::FormatSettings());
}

} // namespace

QString MontaLinkEmailErro(const QString &support, const QString &company, const QString &branch,
                           const QString &dateTime, const QString &body)
{
    // Percent-encoded: an error text with "&", "?" or line breaks would otherwise cut the
    // subject or body short or end the link.
    const auto encode = [](const QString &s) {
        // toPercentEncoding works on the UTF-8 bytes and yields pure ASCII, so fromLatin1 loses
        // nothing. For example "A&B c" becomes "A%26B%20c".
        return QString::fromLatin1(QUrl::toPercentEncoding(s));
    };
    // The "?Subject=" and "&Body=" separators stay unencoded because they divide the link into its
    // parts. The "@" of the mailbox becomes "%40".
    return QStringLiteral("mailto:") + encode(support) + QStringLiteral("?Subject=")
        + encode(QStringLiteral("Erro Tessamo: ") + company + QStringLiteral(" / ") + branch
                 + QStringLiteral(" - ") + dateTime)
        + QStringLiteral("&Body=") + encode(body);
}

QString EnderecoSuporte()
{
    return qEnvironmentVariable("OSTRIVO_SUPPORT_EMAIL");
}

QString PortaImpressoraTexto()
{
    // A variable that is unset and one that is set to nothing both lead to the default device.
    const QString port = qEnvironmentVariable("OSTRIVO_TEXT_PRINTER");
    return port.isEmpty() ? QStringLiteral("/dev/lp0") : port;
}

// CustomizeWindowHint with only the title hint gives a title bar without a close button, which
// leaves the confirm button and the keyboard to end the dialog.
TFormErro::TFormErro(QWidget *AOwner, const QString &pMensErro, const QString &pMensCaption,
                     const QString &pMensOrig, const QString &pCodiErro, const QString &pSQL)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      MensErro(pMensErro), MensCaption(pMensCaption), MensOrig(pMensOrig), CodiErro(pCodiErro),
      m_sql(pSQL)
{
    setObjectName(QStringLiteral("FormErro"));
    setWindowTitle(pMensCaption);
    setModal(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    MeErros = new QPlainTextEdit(pMensErro, this);
    MeErros->setObjectName(QStringLiteral("MeErros"));
    MeErros->setReadOnly(true);
    // The memo does not take the focus, so key presses go to the dialog instead of the text.
    MeErros->setFocusPolicy(Qt::NoFocus);
    LCodErro = new QLabel(pCodiErro, this);
    LCodErro->setObjectName(QStringLiteral("LCodErro"));
    QFont bold = LCodErro->font();
    bold.setBold(true);
    LCodErro->setFont(bold);

    BConfirma = makeButton(this, QStringLiteral("BConfirma"), QStringLiteral("&Confirmar"),
                           QStringLiteral("Continuar"), QStyle::SP_DialogApplyButton);
    BDetalhe = makeButton(this, QStringLiteral("BDetalhe"), QStringLiteral("&Informaciones"),
                          QStringLiteral("Exhibe algunos detalles sobre el error"),
                          QStyle::SP_FileDialogDetailedView);
    BCopiar = makeButton(this, QStringLiteral("BCopiar"), QStringLiteral("Co&piar"),
                         QStringLiteral("Copia el mensaje de error para área de transferencia"),
                         QStyle::SP_FileDialogContentsView);
    BMail = makeButton(this, QStringLiteral("BMail"), QStringLiteral("&E-mail"),
                       QStringLiteral("Envia el mensaje de error original por email"),
                       QStyle::SP_DirLinkIcon);
    BPrint = makeButton(this, QStringLiteral("BPrint"), QStringLiteral("I&mprimir"),
                        QStringLiteral("Imprime el error"), QStyle::SP_DriveFDIcon);
    // Without a statement the button can still be clicked, but BDetalheClick returns at once; icon
    // and hint tell the user so beforehand.
    if (m_sql.isEmpty()) {
        BDetalhe->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
        BDetalhe->setToolTip(QStringLiteral("No hay información a exhibir!"));
    }

    m_detalhes = new QStandardItemModel(this);
    DBGrid = new QTableView(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setModel(m_detalhes);
    // Hidden widgets take no room in the layout, so the small height is enough until the details
    // are opened.
    DBGrid->setEnabled(false);
    DBGrid->setVisible(false);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Code and text on top, the buttons in one row below, the details grid under them: the
    // dialog fits its two heights (143 and 288 pixels).
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(LCodErro);
    MeErros->setMinimumHeight(36);
    // Stretch 1 here and 2 for the grid: spare height is shared one to two while the grid is
    // visible, and goes to the memo alone while it is hidden.
    layout->addWidget(MeErros, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BConfirma, BDetalhe, BCopiar, BMail, BPrint})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    layout->addWidget(DBGrid, 2);

    connect(BConfirma, &QPushButton::clicked, this, &QDialog::accept);
    connect(BDetalhe, &QPushButton::clicked, this, &TFormErro::BDetalheClick);
    connect(BCopiar, &QPushButton::clicked, this, &TFormErro::BCopiarClick);
    connect(BMail, &QPushButton::clicked, this, &TFormErro::BMailClick);
    connect(BPrint, &QPushButton::clicked, this, &TFormErro::BPrintClick);

    // The size must be set before the centring below, which uses it: at 560 by 143 the top left
    // corner lies 280 left of and 71 above the main window's centre.
    resize(560, kAlturaNormal);
    // Centred on the main window.
    if (QWidget *main = FormMenu() ? FormMenu()->MainWindow() : nullptr) {
        if (main->isVisible())
            move(main->geometry().center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormErro::ShowError(QWidget *AOwner, const QString &pMensErro, const QString &pMensCaption,
                          const QString &pMensOrig, const QString &pCodiErro, const QString &pSQL)
{
    // exec blocks until the dialog is closed, so an object on the stack lives long enough.
    TFormErro form(AOwner, pMensErro, pMensCaption, pMensOrig, pCodiErro, pSQL);
    form.exec();
}

void TFormErro::keyPressEvent(QKeyEvent *event)
{
    // Enter confirms here because no button is the default one. Other keys go to QDialog, which
    // rejects the dialog on Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormErro::abreDetalhes()
{
    // Drops headers and rows of an earlier opening, so repeated openings do not pile up.
    m_detalhes->clear();
    // The connection is declared before the cursor so that it is destroyed after it. Values are
    // copied as text, so the grid needs neither of them once this method ends.
    TKvConnection bi(QStringLiteral("BI"));
    auto cursor = bi.Open(m_sql);
    QStringList headers;
    for (int c = 0; c < cursor.fieldCount(); ++c)
        headers << cursor.field(c).name();
    m_detalhes->setHorizontalHeaderLabels(headers);
    while (cursor.next()) {
        QList<QStandardItem *> row;
        for (int c = 0; c < cursor.fieldCount(); ++c)
            row << new QStandardItem(cursor.field(c).asString());
        // The model takes ownership of the items and frees them on clear().
        m_detalhes->appendRow(row);
    }
}

void TFormErro::BDetalheClick()
{
    if (m_sql.isEmpty())
        return;
    // Flipped first, so Exibindo names the state to reach: the first click grows the dialog from
    // 143 to 288 and loads the rows, the second shrinks it and empties the model.
    Exibindo = !Exibindo;
    if (Exibindo) {
        resize(width(), kAlturaDetalhes);
        abreDetalhes();
        BDetalhe->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
        DBGrid->setEnabled(true);
        DBGrid->setVisible(true);
    } else {
        DBGrid->setVisible(false);
        // Recalculates the layout without the grid. Until then the grid still counts in the
        // minimum height and could hold back the resize to 143.
        layout()->activate();
        resize(width(), kAlturaNormal);
        m_detalhes->clear();
        DBGrid->setEnabled(false);
        BDetalhe->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    }
    BDetalhe->repaint();
}

void TFormErro::BCopiarClick()
{
    // Equal texts are copied once; different ones are joined by a carriage return, user text
    // first.
    QApplication::clipboard()->setText(MensErro != MensOrig ? MensErro + u'\r' + MensOrig
                                                            : MensErro);
}

QString TFormErro::cabecalho() const
{
    // The host form's configuration row is never loaded: company and branch are empty.
    return QStringLiteral("Erro Tessamo: ") + QString() + QStringLiteral(" / ") + QString()
        + QStringLiteral(" - ") + nowText();
}

void TFormErro::BMailClick()
{
    ShellOpen(
        QUrl(MontaLinkEmailErro(EnderecoSuporte(), QString(), QString(), nowText(), MensOrig)));
}

void TFormErro::BPrintClick()
{
    QFile port(PortaImpressoraTexto());
    if (!port.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot open the text printer %1: %2")
                            .arg(port.fileName(), port.errorString()));
    // The device receives raw bytes, hence the conversion to the local encoding. Character 12 is
    // the ASCII form feed, which ends the page after the text.
    const QByteArray text = (cabecalho() + QStringLiteral("\r\n") + MensOrig
                             + QStringLiteral("\r\n") + QChar(12) + QStringLiteral("\r\n"))
                                .toLocal8Bit();
    // Compares bytes with bytes: an accented letter can take two bytes in the local encoding, so
    // the text's length in characters would not do.
    if (port.write(text) != text.size())
        throw Exception(QStringLiteral("Cannot write to the text printer %1: %2")
                            .arg(port.fileName(), port.errorString()));
}

} // namespace framework
