/*
 * Asks the kernel over a netlink routing socket which kinds of interface the machine's default
 * routes leave by. readDefaultRoutes() dumps the links first, into a map keyed by interface index,
 * then the routes, which name their interfaces only by that index. Each dump is a request followed
 * by a receive loop that hands matching messages to a callback, and the sequence number ties the
 * replies to their request. Failures travel up as false plus an error text, and become nullopt at
 * the top.
 */
#include "platform/DefaultRoutes.h"

#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

namespace ondrel::platform {

namespace {

// Dump replies come in datagrams of up to 32 KiB; a smaller buffer would cut them.
constexpr std::size_t kReceiveBufferSize = 64 * 1024;

// One interface from the link dump. readLink() fills everything but `cellular`, which isCellular()
// works out on first use.
struct Link {
    unsigned flags = 0;
    unsigned short type = 0;
    std::string name;
    std::optional<bool> cellular;  // looked up once per dump, and only when a route needs it
};

// Owns the descriptor for one readDefaultRoutes() call, so every early return closes it. Copying
// is deleted because two owners would close the same number twice.
class Socket {
public:
    Socket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The number is a parameter because some codes come out of a netlink message and not from errno.
std::string describeErrno(const char* what, int number) {
    return std::string(what) + ": " + std::strerror(number);
}

// Copies the bytes out, since a position in a char buffer need not suit T's alignment. The caller
// must have checked that sizeof(T) bytes are there.
template <class T>
T readValue(const char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Calls each(type, payload, length) for every well-formed attribute in the span.
void forEachAttribute(const char* data, std::size_t length,
                      const std::function<void(unsigned short, const char*, std::size_t)>& each) {
    while (length >= sizeof(rtattr)) {
        const auto attribute = readValue<rtattr>(data);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > length) {
            return;
        }
        // rta_len counts the header too: an attribute of length 8 has a 4-byte header and 4 bytes
        // of payload.
        each(attribute.rta_type, data + RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0));
        // Attributes start on 4-byte boundaries, so one of length 9 is stepped over as 12. The
        // last one may come without its padding; stopping when the step reaches the end keeps the
        // unsigned `length` from wrapping around.
        const std::size_t step = RTA_ALIGN(attribute.rta_len);
        if (step >= length) {
            return;
        }
        data += step;
        length -= step;
    }
}

// Body is the message's own header (ifinfomsg, rtmsg); a dump reads only its family.
template <class Body>
bool sendDumpRequest(int fd, unsigned short type, std::uint32_t sequence, std::string& error) {
    // Zeroed as a whole, which leaves the family in Body at AF_UNSPEC.
    struct {
        nlmsghdr header;
        Body body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Body));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    // nl_pid stays 0, which is the kernel's own address.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd, &request, request.header.nlmsg_len, 0,
                                      reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent >= 0) {
            return true;
        }
        if (errno != EINTR) {
            error = describeErrno("sending a dump request", errno);
            return false;
        }
    }
}

// Receives the reply to the dump `sequence`, handing on each message of it. A table
// that changes during the dump also sends an event, so an inconsistent dump is
// followed by a fresh one and needs no retry here.
bool receiveDump(int fd, std::uint32_t sequence,
                 const std::function<void(const nlmsghdr&, const char*, std::size_t)>& each,
                 std::string& error) {
    std::vector<char> buffer(kReceiveBufferSize);
    // A dump may span many datagrams, and one datagram many messages. Running out of messages
    // therefore only leads to the next receive; the end is an NLMSG_DONE or an error.
    for (;;) {
        iovec part{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &message, 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = describeErrno("receiving a dump", errno);
            return false;
        }
        // The cut-off part of a datagram is gone for good, so going on would silently miss links
        // or routes.
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            error = "a dump reply did not fit the receive buffer";
            return false;
        }
        const char* data = buffer.data();
        std::size_t left = static_cast<std::size_t>(received);
        while (left >= sizeof(nlmsghdr)) {
            const auto header = readValue<nlmsghdr>(data);
            // Has to come before the payload length is computed: a nlmsg_len below the header size
            // would make that subtraction wrap.
            if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > left) {
                error = "a malformed netlink message";
                return false;
            }
            const char* payload = data + NLMSG_HDRLEN;
            const std::size_t payloadLength = header.nlmsg_len - NLMSG_HDRLEN;
            // Messages with another sequence number are stepped over. Both dumps share one socket,
            // so they must use different numbers.
            if (header.nlmsg_seq == sequence) {
                if (header.nlmsg_type == NLMSG_DONE) {
                    // Since Linux 4.14 the end of a dump carries the dump's own result.
                    if (payloadLength >= sizeof(int) && readValue<int>(payload) < 0) {
                        error =
                            describeErrno("the kernel ended the dump", -readValue<int>(payload));
                        return false;
                    }
                    return true;
                }
                if (header.nlmsg_type == NLMSG_ERROR) {
                    // The message carries a negative errno, so -EPERM is negated before it is
                    // described. One too short to hold a code is reported as EPROTO.
                    const int code =
                        payloadLength >= sizeof(int) ? readValue<int>(payload) : -EPROTO;
                    error = describeErrno("the kernel refused the dump", -code);
                    return false;
                }
                each(header, payload, payloadLength);
            }
            const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
            if (step >= left) {
                break;
            }
            data += step;
            left -= step;
        }
    }
}

// The device type from sysfs. /sys shows the network namespace it was mounted
// in, which need not be ours: the entry counts only when it names the same index.
bool hasWwanDeviceType(int index, const std::string& name) {
    std::ifstream uevent("/sys/class/net/" + name + "/uevent");
    bool sameDevice = false;
    bool wwan = false;
    for (std::string line; std::getline(uevent, line);) {
        if (line == "IFINDEX=" + std::to_string(index)) {
            sameDevice = true;
        } else if (line == "DEVTYPE=wwan") {
            wwan = true;
        }
    }
    return sameDevice && wwan;
}

// The name and the link type are already in memory, so they are tried first; the sysfs file is
// read only when neither settles it. The answer is kept in the link for further routes over the
// same interface.
bool isCellular(int index, Link& link) {
    if (!link.cellular) {
        link.cellular = link.name.starts_with("wwan") || link.type == ARPHRD_RAWIP ||
                        hasWwanDeviceType(index, link.name);
    }
    return *link.cellular;
}

// Adds one link message to the map, replacing an earlier entry with the same index. A message too
// short for its fixed header is ignored.
void readLink(const char* payload, std::size_t length, std::map<int, Link>& links) {
    if (length < NLMSG_ALIGN(sizeof(ifinfomsg))) {
        return;
    }
    const auto info = readValue<ifinfomsg>(payload);
    Link link;
    link.flags = info.ifi_flags;
    link.type = info.ifi_type;
    forEachAttribute(payload + NLMSG_ALIGN(sizeof(ifinfomsg)),
                     length - NLMSG_ALIGN(sizeof(ifinfomsg)),
                     [&](unsigned short type, const char* data, std::size_t size) {
                         if (type == IFLA_IFNAME) {
                             // The name arrives with a terminating NUL; strnlen drops it and stays
                             // within the attribute even if it is absent.
                             link.name.assign(data, strnlen(data, size));
                         }
                     });
    links[info.ifi_index] = std::move(link);
}

// The interfaces a unicast default route of the main table leaves by; none for
// every other route.
std::vector<int> defaultRouteInterfaces(const char* payload, std::size_t length) {
    std::vector<int> interfaces;
    if (length < NLMSG_ALIGN(sizeof(rtmsg))) {
        return interfaces;
    }
    const auto route = readValue<rtmsg>(payload);
    // A destination prefix of length 0 matches every address, which is what makes a route the
    // default. Requiring RTN_UNICAST leaves out entries that reject or drop traffic, such as
    // unreachable and blackhole routes.
    if ((route.rtm_family != AF_INET && route.rtm_family != AF_INET6) ||
        route.rtm_type != RTN_UNICAST || route.rtm_dst_len != 0 ||
        (route.rtm_flags & RTNH_F_DEAD) != 0) {
        return interfaces;
    }
    // rtm_table has only 8 bits, so a table such as 1000 does not fit; RTA_TABLE carries the full
    // number and overrides this one when present.
    std::uint32_t table = route.rtm_table;
    forEachAttribute(payload + NLMSG_ALIGN(sizeof(rtmsg)), length - NLMSG_ALIGN(sizeof(rtmsg)),
                     [&](unsigned short type, const char* data, std::size_t size) {
                         if (type == RTA_TABLE && size >= sizeof(std::uint32_t)) {
                             table = readValue<std::uint32_t>(data);
                         } else if (type == RTA_OIF && size >= sizeof(int)) {
                             interfaces.push_back(readValue<int>(data));
                         } else if (type == RTA_MULTIPATH) {
                             // A multipath route lists its next hops as records of their own, each
                             // with a length and an interface. They are walked like attributes,
                             // and a dead hop is left out without dropping the others.
                             while (size >= sizeof(rtnexthop)) {
                                 const auto hop = readValue<rtnexthop>(data);
                                 if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > size) {
                                     break;
                                 }
                                 if ((hop.rtnh_flags & RTNH_F_DEAD) == 0) {
                                     interfaces.push_back(hop.rtnh_ifindex);
                                 }
                                 const std::size_t step = RTNH_ALIGN(hop.rtnh_len);
                                 if (step >= size) {
                                     break;
                                 }
                                 data += step;
                                 size -= step;
                             }
                         }
                     });
    // Checked only after the walk, since RTA_TABLE may follow the attributes that name interfaces.
    if (table != RT_TABLE_MAIN) {
        interfaces.clear();
    }
    return interfaces;
}

}  // namespace

// nullopt means the tables could not be read, and `error` then says why. Having no default route
// is a successful result in which neither flag gets set here.
std::optional<Reachability::Routes> readDefaultRoutes(std::string& error) {
    Socket socket;
    if (socket.fd() < 0) {
        error = describeErrno("opening a routing socket", errno);
        return std::nullopt;
    }
    std::map<int, Link> links;
    if (!sendDumpRequest<ifinfomsg>(socket.fd(), RTM_GETLINK, 1, error) ||
        !receiveDump(
            socket.fd(), 1,
            [&](const nlmsghdr& header, const char* payload, std::size_t length) {
                if (header.nlmsg_type == RTM_NEWLINK) {
                    readLink(payload, length, links);
                }
            },
            error)) {
        return std::nullopt;
    }
    Reachability::Routes routes;
    // Every usable interface that is not cellular sets viaWiFi, wired Ethernet included. Routes
    // over different interfaces can set both flags.
    const auto readRoute = [&](const nlmsghdr& header, const char* payload, std::size_t length) {
        if (header.nlmsg_type != RTM_NEWROUTE) {
            return;
        }
        for (const int index : defaultRouteInterfaces(payload, length)) {
            const auto link = links.find(index);
            // The two dumps are taken one after the other, so a route may name an interface that
            // was not there for the first. Such a route is skipped, as is one over an interface
            // that is administratively down.
            if (link == links.end() || (link->second.flags & IFF_UP) == 0) {
                continue;
            }
            (isCellular(index, link->second) ? routes.viaWWAN : routes.viaWiFi) = true;
        }
    };
    // Family AF_UNSPEC (0) dumps every family; the filter above keeps IPv4 and IPv6.
    if (!sendDumpRequest<rtmsg>(socket.fd(), RTM_GETROUTE, 2, error) ||
        !receiveDump(socket.fd(), 2, readRoute, error)) {
        return std::nullopt;
    }
    return routes;
}

}  // namespace ondrel::platform
