// TEtiqueta: the record a creator fills and hands to a label job; everything a label needs
// travels in it. It is a plain value: a job works on its own copy, so the creator may reuse its
// record as soon as the job was created. Start from a default record (every flag false, every
// number 0, every text empty, every variant empty) and set what the label needs. References to
// window objects are carried for other creators of the ERP and never owned.
#pragma once

#include "platform/datahora.h"
#include "platform/variante.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace velta {

namespace db {
class Query;
}

struct TEtiqueta {
    QObject *BarraProgressao = nullptr;  // progress gauge of a window
    QObject *BarraStatus = nullptr;  // status bar of a window
    db::Query *Q_Rastreabilidade = nullptr;  // a window query to refresh
    db::Query *Q_Resumo = nullptr;  // a window query to refresh
    db::Query *Q_BuscaPallet = nullptr;  // a window query to refresh
    db::Query *Q_SaldoProducao = nullptr;  // a window query to refresh
    qint32 iteracaoEtiquetas = 0;  // copies started so far; creators leave 0
    bool geraLoteEntrada = false;  // the job records the box row itself
    bool geraProducaoAutomatica = false;  // record an automatic-production row
    bool validaTesteira = false;  // validate the label before printing
    bool seta2ViaImpressa = false;  // the label is a second copy
    Variante idMotivoSegundaVia;  // reason for a second copy
    bool validaPcPrdRastreabilidade = false;  // check pieces against traced raw material
    bool atualizaPrateleira = false;  // update the shelf position of the box
    bool usaSpoolImpressora = false;  // print label files through the Windows spooler on the current printer instead of `portaImpressora`; a job with True does not take the process-wide lock
    bool imprimeTesteira = false;  // print the label (True from both creators)
    bool utilizaRendimento = false;  // yield control is on
    bool OrdemProducaoGenerica = false;  // the production order is generic
    bool retornoValidacaoTesteira = false;  // outcome of the validation
    qint32 qtdEtiquetas = 0;  // number of copies; 0 or negative means 1
    bool validaQtdMinima = false;  // check the minimum pieces
    qint32 qtdPcMinima = 0;  // minimum pieces
    bool validaQtdMaxima = false;  // check the maximum pieces
    qint32 qtdPcMaxima = 0;  // maximum pieces
    bool validaPesoMinimoMaximo = false;  // check the weight limits
    long double pesoMinimo = 0;  // minimum weight
    long double pesoMaximo = 0;  // maximum weight
    bool ImprimePallet = false;  // print a pallet label
    double PreEtiquetaID = 0;  // pre-label identifier
    double PreEtiquetaQtdePecas = 0;  // pieces on the pre-label
    QString PreEtiquetasLeitura;  // pre-labels read
    Variante idLoteEntradaGerado;  // box row recorded by the job
    QString origemProcessoLinha;  // origin code of the line process
    QString operacaoProcessoTela;  // operation code of the screen process
    double sequencialProduto = 0;  // the product's sequence key
    QString codigoProduto;  // the product code
    QString unidadeMedidaProduto;  // the product's unit of measure
    QString tipoPrateleira;  // shelf type
    QString portaImpressora;  // port text of the label printer
    qint32 qtdPC = 0;  // pieces in the box
    bool validaTara = false;  // check the tare
    long double tara = 0;  // total tare in kilograms
    long double taraEmbalagem = 0;  // packaging tare in kilograms
    long double taraCaixa = 0;  // box tare in kilograms
    bool validaPeso = false;  // check the weight
    long double pesoLiquido = 0;  // net weight in kilograms
    long double pesoBruto = 0;  // gross weight in kilograms
    TDateTime dataProducao = 0;  // production date
    TDateTime dataImpressa = 0;  // date printed on the label
    bool validarDataValidade = false;  // check the expiry date
    TDateTime dataValidade = 0;  // expiry date
    Variante dataAbate;  // slaughter date, or null
    Variante dataCongelamento;  // freezing date
    Variante sexo;  // sex of the animal
    qint32 producao = 0;  // entry kind flag: production
    qint32 reimpressao = 0;  // entry kind flag: reprint
    qint32 reprocessamento = 0;  // entry kind flag: reprocessing
    qint32 reclassificacao = 0;  // entry kind flag: reclassification
    double tipoMovimento = 0;  // stock movement type
    QString especieMovimento;  // stock movement kind
    QString numeroCaixa;  // box number; "ISENTO" (any letter case) marks a box without a number; the job replaces it per copy
    QString codigoSif;  // inspection service code
    double numeroLote = 0;  // lot number
    double idParametroLote = 0;  // lot parameter
    Variante idLocalProducao;  // production location
    Variante tipoEmbalagem;  // packaging type
    Variante idOrdemVenda;  // sales order
    Variante idTabelaPcp;  // production order identifier
    Variante idItemTabelaPcp;  // production order item identifier
    Variante idLoteAnteriorRep;  // earlier box that is reprocessed
    QString cracha;  // badge code
    Variante idCarcacaPesagem;  // carcass weighing identifier
    Variante idLoteEntrada;  // identifier of the recorded box
    qint32 banda = 0;  // band number
    long double idLinhaProducao = 0;  // production line
    Variante codigoEmpresa;  // company code
    bool validaIdiomaProduto = false;  // check the product's language
    Variante idIdioma;  // language of the label
    double idLayoutImpressao = 0;  // main label layout identifier
    double idLayoutImpressaoSecundaria = 0;  // secondary label layout identifier; below 1 means none
    bool imprimeCodigoFabricaCodBar = false;  // the company prints the factory code
    QString codigoFabricaCodBar;  // factory code of the line
    QString sqlFixaImpressao;  // statement that would replace the layout's SQL (empty from both creators)
    Variante codigoCliente;  // customer code
    Variante codigoProdutoSimilar;  // code of a similar product
    Variante sequencialProdutoSimilar;  // sequence key of the similar product
    Variante idPallet;  // pallet identifier
    Variante idGancheira;  // hanger identifier
    qint16 atualizaLoteAbate = 0;  // update the slaughter-lot links when 1
    QString nomeTerminal;  // station name
    QStringList *listaLoteAbate = nullptr;  // slaughter lots of the box
    double pesoPadraoReal = 0;  // weighed weight when a standard weight applies
    bool utilizaProcessoProducao = false;  // the line uses production processes
    double idProcesso = 0;  // production process
    QString agruparProcesso;  // process grouping
    QObject *pnlConfirmaPesagem = nullptr;  // a window panel
    QObject *TimerConfirmaPesagem = nullptr;  // a window timer
    double qtdeVara = 0;  // number of racks
    double idRecipienteIndustrial = 0;  // industrial container
    double taraTotalVara = 0;  // total rack tare
    double pesoRecipiente = 0;  // container weight
    db::Query *Q_EtiquetaInterna = nullptr;  // a query for internal labels
    QString rastreabilidade;  // traceability text
    db::Query *Q_ParametrosAdicionais = nullptr;  // a query of extra layout parameters
    bool etiquetaInterna = false;  // internal label
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;  // count printed internal labels
    QString dataBaseName;  // database connection for the job; empty means "data_base"
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;  // mark the slaughter registry as printed
    QString codigoBarrasEtiquetaInterna;  // barcode of an internal label
    Variante idRecepcaoOrigem;  // receipt of the traced origin
    Variante idRastreioOrigem;  // traced origin
    bool etiquetaRetornoMateriaPrima = false;  // raw-material return label
    double pesoRetornoMateriaPrima = 0;  // raw-material return weight
    double qtdeEtiquetaRetorno = 0;  // number of return labels
};

} // namespace velta
