// The demo plant's end points on 127.0.0.1 (label printer 9100, Aplipack line 9201, Torfresma line
// 9202, network scale 9203, PLC 9204) moved to ports of the test's own, so that a test never meets a
// demo (or another test) running on the same machine, nor prints into its printer.
#pragma once

#include "platform/db/session.h"
#include "platform/variante.h"

#include <QHostAddress>
#include <QTcpServer>
#include <array>
#include <memory>

namespace velta::teste {

struct PortasPlanta {
    quint16 impressora = 0;
    quint16 aplipack = 0;
    quint16 torfresma = 0;
    quint16 balancaRede = 0;
    quint16 clp = 0;

    /// Five distinct ports of 127.0.0.1 that were free a moment ago.
    static PortasPlanta Livres()
    {
        std::array<std::unique_ptr<QTcpServer>, 5> s;
        std::array<quint16, 5> p{};
        for (size_t i = 0; i < s.size(); ++i) {
            s[i] = std::make_unique<QTcpServer>();
            s[i]->listen(QHostAddress::LocalHost, 0);
            p[i] = s[i]->serverPort();
        }
        return PortasPlanta{p[0], p[1], p[2], p[3], p[4]};
    }
};

/// Rewrites every row of the plant that names one of the demo's end points (rows copied from the
/// demo's rows too) to the port of `portas`. Runs through the session's own dialect, so it serves
/// both backends.
inline void MoverPortasPlanta(db::Session &s, const PortasPlanta &portas)
{
    auto texto = [](const QString &v) { return Variante::Texto(v); };
    auto numero = [](quint16 v) { return Variante::Inteiro(v); };
    s.executar(QStringLiteral("update velta_pcp.parametro_balanca set porta_impressora_1 = :nova "
                              "where porta_impressora_1 = 'tcp://127.0.0.1:9100'"),
               {{QStringLiteral("nova"), texto(QStringLiteral("tcp://127.0.0.1:%1").arg(portas.impressora))}});
    s.executar(QStringLiteral("update velta_pcp.parametro_balanca set plc_tag_server = :nova "
                              "where plc_tag_server = '127.0.0.1:9204'"),
               {{QStringLiteral("nova"), texto(QStringLiteral("127.0.0.1:%1").arg(portas.clp))}});
    s.executar(QStringLiteral("update velta_pcp.linha_producao set port_automatizacao = :nova "
                              "where port_automatizacao = 9201"),
               {{QStringLiteral("nova"), numero(portas.aplipack)}});
    s.executar(QStringLiteral("update velta_pcp.linha_producao set port_automatizacao = :nova "
                              "where port_automatizacao = 9202"),
               {{QStringLiteral("nova"), numero(portas.torfresma)}});
    s.executar(QStringLiteral("update velta_pcp.parametro_balanca_item set ip_porta = :nova where ip_porta = 9203"),
               {{QStringLiteral("nova"), numero(portas.balancaRede)}});
}

} // namespace velta::teste
