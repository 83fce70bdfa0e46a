// The captures' lookups on the plant's database: the pre-label of a read, the line it names, the
// station's scales and their parameters, the PLC tag names and the scale port found by probing.
// One object per capture; its statements are kept open between calls as the capture's own were.
#pragma once

#include "devices/consultas_dispositivos.h"
#include "platform/db/query.h"

namespace velta {

class TConsultasDispositivosBanco : public IConsultasDispositivos {
public:
    TConsultasDispositivosBanco();

    std::optional<TPreEtiquetaCaptura> PreEtiquetaPorSerial(double serial) override;
    std::optional<TPreEtiquetaCaptura> PreEtiquetaPorAlfanumerico(const QString &id) override;
    std::optional<TLinhaCaptura> LinhaProducao(qint32 idLinha) override;
    std::optional<TBalancaPadrao> BalancaPadrao(qint32 codigoEmpresa, const QString &nomeEstacao) override;
    std::vector<qint32> ItensBalancas(qint32 codigoEmpresa, const QString &nomeEstacao) override;
    TParametrizacaoPeriferico ParametrosBalanca(qint32 codigoEmpresa, const QString &nomeEstacao, qint32 item) override;
    std::optional<TNomesTagsPLC> TagsPLC(qint32 codigoEmpresa, const QString &nomeEstacao) override;
    void GravarPortaBalanca(double idItem, const QString &porta) override;

    /// The production line record of :id_linha_producao.
    static const QString kSqlLinhaProducao;
    /// Pre-label by serial (:id_pre_etiqueta) and by alphanumeric id (:vIdAlfanumerico).
    static const QString kSqlPreEtiquetaSerial;
    static const QString kSqlPreEtiquetaAlfa;

private:
    /// The pre-label row of the statement set on Q_Aux.
    std::optional<TPreEtiquetaCaptura> PreEtiqueta();

    db::Query Q_Aux, Q_LinhaProducao, Q_Balanca, Q_ListaBalanca, Q_ParametrosPLC;
};

} // namespace velta
