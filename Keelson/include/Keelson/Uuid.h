// The core library's 16-byte identifier: fresh values, text form, ordering, the empty value.
#pragma once

#include "platform/guid.h"

#include <memory>
#include <string>

namespace Vemra::Core {

// Text form: 8-4-4-4-12 lower-case hexadecimal digits without braces (Data1, Data2 and Data3 as
// numbers, then the bytes of Data4). Ordering compares the 16 bytes as the GUID lies in memory
// (Data1 least significant byte first ...), not the text: Data1 = 256 orders before Data1 = 1.
class Uuid {
public:
    Uuid();  // a fresh random identifier
    Uuid(const Uuid& other);
    explicit Uuid(const GUID& guid);
    // The parsed identifier, or the empty one when the text is not a valid identifier.
    explicit Uuid(const std::string& text);
    ~Uuid();
    Uuid& operator=(const Uuid& other);

    // Valid while this object lives; a later SetId or assignment changes what it shows.
    const GUID& GetId() const;
    void SetId(const GUID& guid);

    std::string ToString() const;
    // 0 on success; 5 for anything but exactly the 36-character form (either letter case), and
    // the identifier is then empty whatever it held before.
    int FromString(const std::string& text);

    bool operator==(const Uuid& other) const;
    bool operator!=(const Uuid& other) const;
    bool operator<(const Uuid& other) const;
    bool operator>(const Uuid& other) const;
    bool operator<=(const Uuid& other) const;
    bool operator>=(const Uuid& other) const;

    bool IsEmpty() const;
    static Uuid EmptyUuid();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The GUID of a text by the rules of Uuid::FromString; all zeros when the text is not valid.
GUID UuidFromStringA(const std::string& text);

}  // namespace Vemra::Core
