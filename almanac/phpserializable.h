#pragma once

#include <string>

namespace phprpc {

// An object that writes its own data: the serial form is
// C:<alias length>:"<alias>":<data length>:{<data>}, and reading gives the
// data back to a new instance of the class registered under the alias.
class IPHPSerializable {
public:
    virtual ~IPHPSerializable() = default;
    virtual std::string SerializeData() const = 0;
    virtual void UnSerializeData(const std::string &data) = 0;
};

} // namespace phprpc
