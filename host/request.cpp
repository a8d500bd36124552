// The request codec and the service table.
#include "request.h"

#include <sstream>

#include "devices.h"
#include "files.h"
#include "heap.h"

namespace tarvel {

// Serves a plug-in's request by looking up its number in a fixed table and calling the handler
// found there with a Request wrapped around the block. Handlers read arguments and buffers through
// that Request and answer with a signed result. Failures go back in two places: the error word is
// written into the block and -1 is returned. Rule breaks are also added to the caller's violations
// list.
std::uint8_t* Request::buffer(unsigned offset, std::uint32_t count) const {
    static std::uint8_t empty;
    // A larger count could not be returned as a signed 32-bit result: 0x80000000 would read as
    // negative.
    if (count > 0x7FFFFFFFu) {
        return nullptr;
    }
    std::uint8_t* at = bytes(offset, count);
    // With a count of 0 a missing address still gives a valid pointer, so nullptr always means the
    // buffer is to be refused.
    return at == nullptr && count == 0 ? &empty : at;
}

std::int32_t Request::fail(std::uint32_t error) {
    setLittleEndianWord(block_, request::Error, error);
    return -1;
}

void Request::violation(const std::string& what) {
    violations_.push_back("service " + std::to_string(number()) + " (" + name_ + "): " + what);
}

// Unlike a plain fail(), this also leaves a record in the violations list.
std::int32_t Request::refuse(const std::string& what, std::uint32_t error) {
    violation(what);
    return fail(error);
}

// Gives the count in decimal and the address in hexadecimal: 16 bytes at 4096 becomes "a buffer of
// 16 bytes at address 0x1000".
std::int32_t Request::refuseBuffer(unsigned offset, std::uint32_t count) {
    const std::uint64_t at = address(offset);
    std::ostringstream where;
    if (at == 0) {
        where << "no address";
    } else {
        where << "address 0x" << std::hex << at;
    }
    return refuse("a buffer of " + std::to_string(count) + " bytes at " + where.str());
}

namespace {

// Service 4 on the console descriptor is console output; on any other, a file write.
std::int32_t write(Services& services, Request& request) {
    if (request.signedWord(argWord(arg::Descriptor)) == ConsoleDescriptor) {
        return services.devices.console(request);
    }
    return services.files.write(request);
}

// Keep the rows in increasing number, as serviceTable() promises, and each number unique, since
// the lookup stops at the first match.
const std::vector<ServiceEntry> Table = {
    {service::Read, "read", [](Services& s, Request& r) { return s.files.read(r); }},
    {service::Write, "write", write},
    {service::Open, "open", [](Services& s, Request& r) { return s.files.open(r); }},
    {service::Close, "close", [](Services& s, Request& r) { return s.files.close(r); }},
    {service::Allocate, "allocate", [](Services& s, Request& r) { return s.heap.allocate(r); }},
    {service::Free, "free", [](Services& s, Request& r) { return s.heap.release(r); }},
    {service::RegisterApis, "register_apis",
     [](Services& s, Request& r) { return s.devices.registerApis(r); }},
    {service::BeepLedIo, "beep_led_io", [](Services& s, Request& r) { return s.devices.beep(r); }},
    {service::Seek, "seek", [](Services& s, Request& r) { return s.files.seek(r); }},
    {service::GrowHeap, "grow heap", [](Services& s, Request& r) { return s.heap.grow(r); }},
    {service::FileStatus, "file status", [](Services& s, Request& r) { return s.files.status(r); }},
};

}  // namespace

const std::vector<ServiceEntry>& serviceTable() {
    return Table;
}

// The pointer refers into the constant table, so it stays valid after the call.
const ServiceEntry* findService(std::uint8_t number) {
    for (const ServiceEntry& entry : Table) {
        if (entry.number == number) {
            return &entry;
        }
    }
    return nullptr;
}

std::int32_t dispatch(Services& services, std::uint8_t* block, AddressSpace& space,
                      Violations& violations) {
    const ServiceEntry* entry = findService(block[request::Service]);
    // Built before the null check so that an unknown number is recorded and answered like other
    // refusals, under the name "unknown".
    Request request(block, entry != nullptr ? entry->name : "unknown", space, violations);
    if (entry == nullptr) {
        return request.refuse("no such service", error_word::NoService);
    }
    return entry->handler(services, request);
}

}  // namespace tarvel
