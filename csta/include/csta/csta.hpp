#pragma once

// The CSTA XML codec: message model, XML encoding and decoding, framing.
#include "csta/codec.hpp"
#include "csta/enums.hpp"
#include "csta/events.hpp"
#include "csta/framing.hpp"
#include "csta/identifiers.hpp"
#include "csta/message.hpp"
#include "csta/named.hpp"
#include "csta/namespaces.hpp"
#include "csta/result.hpp"
#include "csta/secret_string.hpp"
#include "csta/service_messages.hpp"
#include "csta/session_messages.hpp"
#include "csta/snapshot_messages.hpp"
