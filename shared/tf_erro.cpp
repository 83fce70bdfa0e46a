/*
 * Shows an error in a fixed-size frameless dialog, or opens the list of accounting inconsistencies
 * instead. Translate reduces the exception to its text and hands it to TranslateMensagem, which
 * picks the path by looking for a marker in that text. On the usual path the database supplies the
 * wording to display while the raw text stays in sMensagemTecnica for the copy command. Both paths
 * run statements before showing anything, so a failing database makes them throw to their caller.
 */
#include "tf_erro.h"

#include "shared/excecoes.h"
#include "shared/tf_inconsistencias.h"
#include "platform/db/query.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace velta {

QString TextoInformacoesTecnicas(const QString &mensagemExibida, const QString &mensagemTecnica)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("****** Mensagem Exibida ******") + crlf + mensagemExibida + crlf + crlf
           + QStringLiteral("****** Mensagem Técnica ******") + crlf + mensagemTecnica + crlf;
}

TF_Erro::TF_Erro(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(479, 208);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);

    // neutral pictures: a light frame as background, the platform's warning icon
    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, 479, 208);
    QPixmap fundo(479, 208);
    fundo.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is passed to the label. With a
        // one-pixel pen, drawRect paints one pixel beyond the given width and height, so 478 by
        // 207 reaches the last column and row of the 479 by 208 picture.
        QPainter pintor(&fundo);
        pintor.setPen(QColor(0, 0, 128));
        pintor.drawRect(0, 0, 478, 207);
        pintor.fillRect(1, 1, 477, 24, QColor(230, 235, 245));
    }
    Image1->setPixmap(fundo);
    Image2 = new QLabel(this);
    Image2->setGeometry(20, 40, 53, 57);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(95, 40, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette pm = Memo1->palette();
    pm.setColor(QPalette::Text, QColor(0, 0, 128));
    pm.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(pm);
    // Replaces the text box's built-in edit menu with the signal that opens PopupMenu1.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setShortcut(QKeySequence(Qt::Key_Return));
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->exec(Memo1->mapToGlobal(pos)); });
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
    connect(Fechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    // The action is added to the dialog itself as well, because a shortcut that belongs just to a
    // closed popup menu would not respond to Return.
    addAction(Fechar1);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setGeometry(380, 160, 75, 28);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    QFont fb = SpeedButton1->font();
    fb.setBold(true);
    SpeedButton1->setFont(fb);
    SpeedButton1->setStyleSheet(QStringLiteral("color: navy;"));
    connect(SpeedButton1, &QToolButton::clicked, this, &TF_Erro::SpeedButton1Click);
}

void TF_Erro::SpeedButton1Click()
{
    done(QDialog::Accepted);
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QApplication::clipboard()->setText(TextoInformacoesTecnicas(Memo1->toPlainText(), sMensagemTecnica));
}

void TF_Erro::Translate(QObject *, const std::exception &e)
{
    TranslateMensagem(MensagemExcecao(e));
}

void TF_Erro::TranslateMensagem(const QString &mensagem)
{
    // The marker test is case-sensitive and comes before any query, so an accounting error does
    // not pass through the message lookup.
    if (!mensagem.contains(QLatin1String("CTB_ONLINE"))) {
        // Stored ahead of the query, so the copy command pairs the displayed text with the raw
        // message it came from.
        sMensagemTecnica = mensagem;
        db::Query q;
        q.setSQL(QStringLiteral("select velta.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        q.paramByName(QStringLiteral("1")).setAsString(mensagem);
        q.open();
        Memo1->setPlainText(q.fieldByName(QStringLiteral("mensagem")).asString());
        // Centres on the primary screen's free area, whichever screen the parent is on. With a
        // free area of 1920 by 1080 at the origin, the centre (959, 539) minus the dialog's own
        // (239, 103) places the corner at (720, 436).
        if (const QScreen *tela = QGuiApplication::primaryScreen())
            move(tela->availableGeometry().center() - rect().center());
        exibirModal(*this);
        return;
    }
    CaminhoContabil();
}

void TF_Erro::CaminhoContabil()
{
    db::Query q;
    q.setSQL(QStringLiteral("BEGIN") + QStringLiteral("  VELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;")
             + QStringLiteral("END;"));
    q.execSQL();
    // Clears the recorded inconsistencies on every way out of the function, including an exception
    // from the list window. It is declared after the recording statement, so a failure there skips
    // the clearing, and before the window, so the window is destroyed first and the rows remain
    // while it is open.
    struct Limpar {
        ~Limpar()
        {
            // Destructors are noexcept by default, so an exception leaving this one would
            // terminate the program; a failed clearing is logged instead.
            try {
                db::Query z;
                z.setSQL(QStringLiteral("BEGIN") + QStringLiteral("  VELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;")
                         + QStringLiteral("  DELETE VELTA_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;"));
                z.execSQL();
            } catch (const std::exception &e) {
                qWarning("%s", qPrintable(MensagemExcecao(e)));
            }
        }
    } limpar;
    // The list takes this dialog's parent as its own, since the error dialog itself is not shown
    // on this path.
    TF_ProcessarContabilizacaoInconsistencia janela(parentWidget());
    janela.Reabrir();
    // With no inconsistencies to list, no window appears and the error ends without a message.
    if (!janela.vazia())
        exibirModal(janela);
}

} // namespace velta
