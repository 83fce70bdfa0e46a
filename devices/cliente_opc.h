// The OPC client of the Asuan lines: the station's own interface to the client module that is
// loaded at run time (from the host program's folder, or VELTA_OPC_LIB), with its entry points
// resolved by name.
#pragma once

#include "devices/cancelamento_opc.h"

#include <QString>
#include <memory>

namespace velta {

class IClienteOPC {
public:
    virtual ~IClienteOPC() = default;
    /// Connection handle, -1 when the server cannot be reached.
    virtual qint32 ConnectOPC(const QString &maquina, const QString &servidor, bool buffer) = 0;
    /// ConnectOPC that `cancelamento` ends at once (-1) from another thread; the requests of the
    /// connection it made fail at once after the cancellation too. A module without it waits as
    /// ConnectOPC does.
    virtual qint32 ConnectOPCCancelavel(const QString &maquina, const QString &servidor, bool buffer,
                                        const TCancelamentoOPC &cancelamento)
    {
        (void)cancelamento;
        return ConnectOPC(maquina, servidor, buffer);
    }
    virtual qint32 AddOPCGroup(qint32 conexao, const QString &grupo, qint32 &taxa, float &banda) = 0;
    virtual qint32 NumberOfOPCItems(qint32 conexao) = 0;
    virtual QString GetOPCItemName(qint32 conexao, qint32 indice) = 0;
    /// Item handle, 0 or less when the item cannot be added.
    virtual qint32 AddOPCItem(qint32 conexao, qint32 grupo, const QString &item) = 0;
    /// The item's value as text; false when it cannot be read.
    virtual bool ReadOPCItem(qint32 conexao, qint32 grupo, qint32 item, QString &valor) = 0;
    virtual void WriteOPCItem(qint32 conexao, qint32 grupo, qint32 item, const QString &valor) = 0;
    virtual void RemoveOPCItem(qint32 conexao, qint32 grupo, qint32 item) = 0;
    virtual void RemoveOPCGroup(qint32 conexao, qint32 grupo) = 0;
    virtual void DisconnectOPC(qint32 conexao) = 0;
};

/// File name of the client module.
inline const QString kNomeBibliotecaOPC = QStringLiteral("libwtclient.so");

/// Where the module is loaded from: VELTA_OPC_LIB, else the host program's folder.
QString CaminhoBibliotecaOPC();

/// Loads the module and resolves its entry points. Throws velta::Erro: "Ocorreu uma falha na carga
/// da biblioteca dinâmica "<name>"!" for a missing file, the system's text for a failed load or a
/// missing entry point.
std::unique_ptr<IClienteOPC> CarregarClienteOPC(const QString &caminho);

} // namespace velta
