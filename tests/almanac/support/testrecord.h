#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arraylist.h"
#include "phpobject.h"
#include "phpserializable.h"

// A class of a program's own with a published property of every kind, for
// the tests of property reading and writing by name, the default object form
// and the alias registry. Registered as "LvRecord" by registerTestClasses().
class TTestRecord : public phprpc::TPHPObject {
public:
    enum TColor { clRed, clGreen, clBlue };

    static const phprpc::TPHPClass &StaticClass();
    const phprpc::TPHPClass &ClassType() const override { return StaticClass(); }

    std::int32_t Int = 0;
    std::int16_t Small = 0;
    std::int64_t Big = 0;
    bool Flag = false;
    char Letter = 'a';
    char16_t Unit = u'z';
    TColor Color = clRed;
    std::uint32_t Styles = 0; // fsBold, fsItalic, fsUnderline
    double Ratio = 0;
    phprpc::TPHPDate When;
    std::string Text;
    std::u16string WideText;
    phprpc::TPHPValue Any;
    std::shared_ptr<phprpc::TArrayList> Items;
    std::shared_ptr<TTestRecord> Child;
    phprpc::TVariantDynArray Values;
    std::vector<std::uint8_t> Bytes;
    std::int32_t Hidden = 0; // published, not stored

    std::int32_t Twice() const { return Int * 2; } // read-only

    // A proxy value of a record converts through these.
    bool ToBoolean() const override { return Flag; }
    phprpc::TPHPDate ToDate() const override { return When; }
    double ToDouble() const override { return Ratio; }
    std::int64_t ToInt64() const override { return Big; }
    std::int32_t ToInteger() const override { return Int; }
};

// An object whose serial form names its members (PropNames) instead of its
// published properties; "LvMembers".
class TTestMembers : public phprpc::TPHPObject {
public:
    static const phprpc::TPHPClass &StaticClass();
    const phprpc::TPHPClass &ClassType() const override { return StaticClass(); }

    std::vector<std::string> PropNames() const override { return {"first", "second"}; }
    phprpc::TPHPValue DoGetProp(const std::string &name) const override;
    void DoSetProp(const std::string &name, const phprpc::TPHPValue &value) override;
    void AfterUnSerialize() override { ++AfterCount; }

    phprpc::TPHPValue First;
    phprpc::TPHPValue Second;
    int AfterCount = 0;
};

// An object that writes its own data ("C" form); "LvCustom".
class TTestCustom : public phprpc::TPHPObject, public phprpc::IPHPSerializable {
public:
    static const phprpc::TPHPClass &StaticClass();
    const phprpc::TPHPClass &ClassType() const override { return StaticClass(); }

    std::string SerializeData() const override { return Data; }
    void UnSerializeData(const std::string &data) override { Data = data; }

    std::string Data;
};

// Enters the three classes into the alias registry.
void registerTestClasses();
