/*
 * Gives the four lookup dialogs an object name of their own and the same window title; they build
 * no widgets and connect no signals here, so a dialog's lifetime follows the parent it is given.
 */
#include "dialogos_pesquisa.h"

namespace velta {

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setWindowTitle(QStringLiteral("Pesquisa"));
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    setWindowTitle(QStringLiteral("Pesquisa"));
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setWindowTitle(QStringLiteral("Pesquisa"));
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setWindowTitle(QStringLiteral("Pesquisa"));
}

} // namespace velta
