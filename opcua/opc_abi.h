/* Entry points of the OPC client module that the station loads at run time (C linkage, resolved
 * by name). Names are 8-bit text of at most 100 characters, zero-terminated. Handles are positive;
 * ConnectOPC gives -1 when it cannot connect and AddOPCItem gives 0 or less when the item cannot be
 * added. ReadOPCItem gives 0 when the value was read. Values travel as a small variant. */
#ifndef VELTA_OPC_ABI_H
#define VELTA_OPC_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { VELTA_OPC_VAZIO = 0, VELTA_OPC_INTEIRO = 1, VELTA_OPC_REAL = 2, VELTA_OPC_TEXTO = 3 };

typedef struct VeltaVarianteOPC {
    int32_t tipo;        /* VELTA_OPC_* */
    int64_t inteiro;
    double real;
    char texto[256];     /* Windows-1252, zero-terminated */
} VeltaVarianteOPC;

typedef int32_t (*VeltaConnectOPC)(const char *maquina, const char *servidor, int32_t buffer);
/* ConnectOPC that another thread can abandon. `cancelamento` is a descriptor of the caller's (an
 * eventfd, the read end of a pipe): once it is readable, the connection sequence in progress ends at
 * once with -1, and on a connection this call made every later request fails at once (the
 * connection is then closed without waiting for the server). The module keeps a copy of its own:
 * the caller may close the descriptor when the call returned. -1: like ConnectOPC. A module
 * without this entry offers only ConnectOPC. */
typedef int32_t (*VeltaConnectOPCCancelavel)(const char *maquina, const char *servidor, int32_t buffer,
                                             int32_t cancelamento);
typedef int32_t (*VeltaAddOPCGroup)(int32_t conexao, const char *grupo, int32_t *taxa, float *banda);
typedef int32_t (*VeltaNumberOfOPCItems)(int32_t conexao);
typedef int32_t (*VeltaGetOPCItemName)(int32_t conexao, int32_t indice, char *nome, int32_t tamanho);
typedef int32_t (*VeltaAddOPCItem)(int32_t conexao, int32_t grupo, const char *item);
typedef int32_t (*VeltaReadOPCItem)(int32_t conexao, int32_t grupo, int32_t item, VeltaVarianteOPC *valor,
                                    int64_t *carimbo, int32_t *qualidade);
typedef int32_t (*VeltaConvertFileTimeToVBDate)(const int64_t *carimbo, double *data);
typedef int32_t (*VeltaWriteOPCItem)(int32_t conexao, int32_t grupo, int32_t item, const VeltaVarianteOPC *valor,
                                     int32_t assincrono);
typedef int32_t (*VeltaDisconnectOPC)(int32_t conexao);
typedef int32_t (*VeltaRemoveOPCItem)(int32_t conexao, int32_t grupo, int32_t item);
typedef int32_t (*VeltaRemoveOPCGroup)(int32_t conexao, int32_t grupo);

#ifdef __cplusplus
}
#endif

#endif
