#pragma once

#include <optional>
#include <string>

#include "platform/Reachability.h"

namespace ondrel::platform {

// One look at the kernel's links and its main routing table over rtnetlink: where
// the unicast default routes (IPv4 and IPv6) on interfaces that are up lead.
//
// "Up" is the administrative state (IFF_UP), not the carrier: the kernel keeps
// routing over a link without carrier unless told otherwise, and the network
// managers withdraw a connection's default route when they lose it. A route or
// nexthop the kernel marks dead is not counted.
//
// Cellular links are those named wwan*, those of the raw-IP hardware type of the
// modem drivers, and those whose device type in sysfs is "wwan".
//
// Nothing (with the reason in `error`) when the kernel could not be asked.
// Callable from any thread; blocks for the two dumps.
std::optional<Reachability::Routes> readDefaultRoutes(std::string& error);

}  // namespace ondrel::platform
