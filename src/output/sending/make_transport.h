#pragma once

#include <memory>

#include "output/sending/send_target.h"
#include "output/sending/transport.h"

namespace quorvel {

// The transport a target names: MQTT or HTTP.
std::unique_ptr<Transport> make_transport(const SendTarget& target);

}  // namespace quorvel
