/*
 * Wraps the dynamically loaded OPC module behind IClienteOPC. CaminhoBibliotecaOPC picks the path,
 * CarregarClienteOPC checks it and builds the wrapper, and the constructor binds the entry points
 * by name before a call can be made. After that, each method turns Qt strings into Windows-1252
 * bytes, calls its entry point and converts the result back. Connection, group and item handles
 * pass through unchecked and are not remembered, so the caller keeps them and does the removing
 * and disconnecting.
 */
#include "cliente_opc.h"

#include "opcua/opc_abi.h"
#include "platform/codec1252.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velta {

namespace {

// Names go to the module as 8-bit text of at most 100 characters.
QByteArray Nome(const QString &texto)
{
    // The cut comes after the conversion, so the limit counts the bytes the module receives: 120
    // characters end up as their first 100.
    return ParaWindows1252(texto).left(100);
}

QString TextoDoValor(const VeltaVarianteOPC &v)
{
    switch (v.tipo) {
    case VELTA_OPC_INTEIRO: return QString::number(v.inteiro);
    case VELTA_OPC_REAL: return FloatToStr(v.real);
    // strnlen stops at the array's end, so a text that fills it without a terminator is not read
    // past.
    case VELTA_OPC_TEXTO: return DeWindows1252(QByteArray(v.texto, static_cast<int>(strnlen(v.texto, sizeof v.texto))));
    default: return {};
    }
}

class TClienteOPCBiblioteca : public IClienteOPC {
public:
    explicit TClienteOPCBiblioteca(const QString &caminho) : m_lib(caminho)
    {
        // Throwing here means the destructor never runs; nothing is loaded yet, so nothing has to
        // be undone.
        if (!m_lib.load())
            throw Erro(m_lib.errorString());
        resolver(m_connect, "ConnectOPC");
        resolver(m_addGroup, "AddOPCGroup");
        resolver(m_numberOfItems, "NumberOfOPCItems");
        resolver(m_getItemName, "GetOPCItemName");
        resolver(m_addItem, "AddOPCItem");
        resolver(m_readItem, "ReadOPCItem");
        resolver(m_convertFileTime, "ConvertFileTimeToVBDate");
        resolver(m_writeItem, "WriteOPCItem");
        resolver(m_disconnect, "DisconnectOPC");
        resolver(m_removeItem, "RemoveOPCItem");
        resolver(m_removeGroup, "RemoveOPCGroup");
        // optional: a module without it cannot be told to give up a connection
        m_connectCancelavel = reinterpret_cast<VeltaConnectOPCCancelavel>(m_lib.resolve("ConnectOPCCancelavel"));
    }
    // Unloading makes the resolved pointers invalid, so connections must be ended with
    // DisconnectOPC before the object is destroyed.
    ~TClienteOPCBiblioteca() override { m_lib.unload(); }

    qint32 ConnectOPC(const QString &maquina, const QString &servidor, bool buffer) override
    {
        // The temporary byte arrays live until the call returns, so the module may use the
        // pointers only during it. True is passed as -1, not 1.
        return m_connect(Nome(maquina).constData(), Nome(servidor).constData(), buffer ? -1 : 0);
    }
    qint32 ConnectOPCCancelavel(const QString &maquina, const QString &servidor, bool buffer,
                                const TCancelamentoOPC &cancelamento) override
    {
        // A cancellation requested before the call ends it without entering the module.
        if (cancelamento.cancelado())
            return -1;
        // Without the optional entry point or a valid descriptor the module has nothing to watch,
        // so the plain, uninterruptible connect is used.
        if (!m_connectCancelavel || cancelamento.descritor() < 0)
            return ConnectOPC(maquina, servidor, buffer);
        return m_connectCancelavel(Nome(maquina).constData(), Nome(servidor).constData(), buffer ? -1 : 0,
                                   cancelamento.descritor());
    }
    qint32 AddOPCGroup(qint32 conexao, const QString &grupo, qint32 &taxa, float &banda) override
    {
        return m_addGroup(conexao, Nome(grupo).constData(), &taxa, &banda);
    }
    qint32 NumberOfOPCItems(qint32 conexao) override { return m_numberOfItems(conexao); }
    QString GetOPCItemName(qint32 conexao, qint32 indice) override
    {
        // One byte more than the 100 announced to the module, and zeroed, so a name of full length
        // still ends in a zero.
        char nome[101] = {};
        m_getItemName(conexao, indice, nome, 100);
        return DeWindows1252(QByteArray(nome, static_cast<int>(strnlen(nome, 100))));
    }
    qint32 AddOPCItem(qint32 conexao, qint32 grupo, const QString &item) override
    {
        return m_addItem(conexao, grupo, Nome(item).constData());
    }
    bool ReadOPCItem(qint32 conexao, qint32 grupo, qint32 item, QString &valor) override
    {
        VeltaVarianteOPC v{};
        int64_t carimbo = 0;
        int32_t qualidade = 0;
        // Any result but 0 is a failure, and `valor` then keeps what the caller had in it.
        if (m_readItem(conexao, grupo, item, &v, &carimbo, &qualidade) != 0)
            return false;
        double data = 0;
        m_convertFileTime(&carimbo, &data);
        // A type TextoDoValor does not know gives an empty text, yet the read still counts as
        // done.
        valor = TextoDoValor(v);
        return true;
    }
    void WriteOPCItem(qint32 conexao, qint32 grupo, qint32 item, const QString &valor) override
    {
        VeltaVarianteOPC v{};
        v.tipo = VELTA_OPC_TEXTO;
        // Cut to one byte less than the array; the zeroed variant supplies the terminator.
        const QByteArray b = ParaWindows1252(valor).left(sizeof v.texto - 1);
        std::memcpy(v.texto, b.constData(), static_cast<size_t>(b.size()));
        m_writeItem(conexao, grupo, item, &v, 0);
    }
    void RemoveOPCItem(qint32 conexao, qint32 grupo, qint32 item) override { m_removeItem(conexao, grupo, item); }
    void RemoveOPCGroup(qint32 conexao, qint32 grupo) override { m_removeGroup(conexao, grupo); }
    void DisconnectOPC(qint32 conexao) override { m_disconnect(conexao); }

private:
    template <typename F>
    void resolver(F &f, const char *nome)
    {
        f = reinterpret_cast<F>(m_lib.resolve(nome));
        if (!f) {
            // The text is taken before unload(), which can replace it. The unload is needed here
            // because a constructor that throws skips the destructor.
            const QString erro = m_lib.errorString();
            m_lib.unload();
            throw Erro(erro);
        }
    }

    QLibrary m_lib;
    VeltaConnectOPC m_connect = nullptr;
    // May stay null after construction, unlike the other pointers; test it before calling.
    VeltaConnectOPCCancelavel m_connectCancelavel = nullptr;
    VeltaAddOPCGroup m_addGroup = nullptr;
    VeltaNumberOfOPCItems m_numberOfItems = nullptr;
    VeltaGetOPCItemName m_getItemName = nullptr;
    VeltaAddOPCItem m_addItem = nullptr;
    VeltaReadOPCItem m_readItem = nullptr;
    VeltaConvertFileTimeToVBDate m_convertFileTime = nullptr;
    VeltaWriteOPCItem m_writeItem = nullptr;
    VeltaDisconnectOPC m_disconnect = nullptr;
    VeltaRemoveOPCItem m_removeItem = nullptr;
    VeltaRemoveOPCGroup m_removeGroup = nullptr;
};

} // namespace

QString CaminhoBibliotecaOPC()
{
    // A variable that is set but empty counts as unset.
    const QString env = qEnvironmentVariable("VELTA_OPC_LIB");
    if (!env.isEmpty())
        return env;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(kNomeBibliotecaOPC);
}

std::unique_ptr<IClienteOPC> CarregarClienteOPC(const QString &caminho)
{
    // Checked before loading so that a missing file gives the operator this message, with the file
    // name only, instead of the loader's text.
    if (!QFileInfo::exists(caminho))
        throw Erro(QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"%1\"!")
                       .arg(QFileInfo(caminho).fileName()));
    return std::make_unique<TClienteOPCBiblioteca>(caminho);
}

} // namespace velta
