#pragma once
// The envelope of every game-server answer. All members are optional; typed answers extend it with a
// "payload" member. Header-only records, kept with the application data they are part of, so that the
// request pipeline above may use them and nothing here needs the pipeline.

#include <optional>
#include <string>
#include <vector>

#include "json/Record.h"

namespace Orvanta::Api {

struct Message {
    std::optional<std::string> code;     // the error or success code the client shows and tests
    std::optional<std::string> message;  // the server's wording
};
ORVANTA_RECORD(Message, code, message)

struct Errors {
    std::vector<Message> messages;
};
ORVANTA_RECORD(Errors, messages)

// One server-pushed item ("callbacks" member). Its "data" is kept as received; the dispatcher of
// callbacks reads the members it needs.
struct Callback {
    std::optional<std::string> type;
    Json::Ordered data;
    Json::Unread unread;
};
ORVANTA_RECORD(Callback, type, data, unread)

struct BaseRootObject {
    std::optional<std::string> status;
    std::optional<std::string> platform;
    std::optional<std::string> version;
    std::optional<Errors> errors;
    std::optional<std::vector<Callback>> callbacks;

    // Whether "errors"."messages" holds at least one entry.
    bool HasErrors() const { return errors.has_value() && !errors->messages.empty(); }
};
ORVANTA_RECORD(BaseRootObject, status, platform, version, errors, callbacks)

}  // namespace Orvanta::Api
