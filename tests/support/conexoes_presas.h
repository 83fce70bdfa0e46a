// Connections held against a port on 127.0.0.1, as an attacker on the plant's network holds them:
// opened without waiting, each sent a byte on every turn (so that an idle timer never fires), and
// opened again once the other side closed it. Used by the attack test and the attack benchmark.
#pragma once

#include <QtGlobal>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace velta::teste {

/// A non-blocking connection to 127.0.0.1:`porta` under way (-1 when no socket could be made).
inline int AbrirConexaoLocal(quint16 porta)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    return fd;
}

class TConexoesPresas {
public:
    TConexoesPresas(quint16 porta, int quantas) : m_porta(porta), m_fds(static_cast<size_t>(quantas), -1) {}
    ~TConexoesPresas()
    {
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    TConexoesPresas(const TConexoesPresas &) = delete;
    TConexoesPresas &operator=(const TConexoesPresas &) = delete;

    /// One turn: a byte on each open connection, closed ones opened again (at most `reabrir`).
    void turno(int reabrir)
    {
        for (int &fd : m_fds) {
            if (fd >= 0) {
                char c;
                const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
                const bool fechada = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                                     || (::send(fd, "G", 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN
                                         && errno != EWOULDBLOCK);
                if (fechada) {
                    ::close(fd);
                    fd = -1;
                    ++fechadas;
                }
            }
            if (fd < 0 && reabrir-- > 0) {
                fd = AbrirConexaoLocal(m_porta);
                ++abertas;
            }
        }
    }
    int fechadas = 0;
    int abertas = 0;

private:
    quint16 m_porta;
    std::vector<int> m_fds;
};

} // namespace velta::teste
