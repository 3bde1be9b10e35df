/*
 * Chooses the transport by the target's kind: Http gets the HTTP one, whatever else gets MQTT.
 */
#include "output/sending/make_transport.h"

#include "output/sending/http_transport.h"
#include "output/sending/mqtt_transport.h"

namespace quorvel {

std::unique_ptr<Transport> make_transport(const SendTarget& target) {
    if (target.kind == SendKind::Http) return std::make_unique<HttpTransport>(target);
    return std::make_unique<MqttTransport>(target);
}

}  // namespace quorvel
