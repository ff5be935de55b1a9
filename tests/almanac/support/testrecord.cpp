/*
 * Describes three test classes to the library's object system and registers them under their
 * aliases. The first exposes its fields through a property table, the second answers for its two
 * members by hand, and the third needs only a bare description because it reads and writes its
 * data itself. Each description is a function-local static, built at first use, so the returned
 * reference stays valid.
 */
#include "testrecord.h"

#include "phperrors.h"

using namespace phprpc;

const TPHPClass &TTestRecord::StaticClass()
{
    // The names of Color stand in the order of TColor's values and those of Styles in the order
    // given beside the field; keep them in step. Twice has a getter and no setter, and OnChange
    // has no field behind it.
    static const TPHPClass cls(
        "TTestRecord", &TPHPObject::StaticClass(), TPHPClass::FactoryOf<TTestRecord>(),
        {TPHPPropInfo::Field("Int", &TTestRecord::Int),
         TPHPPropInfo::Field("Small", &TTestRecord::Small),
         TPHPPropInfo::Field("Big", &TTestRecord::Big),
         TPHPPropInfo::Field("Flag", &TTestRecord::Flag),
         TPHPPropInfo::Field("Letter", &TTestRecord::Letter),
         TPHPPropInfo::Field("Unit", &TTestRecord::Unit),
         TPHPPropInfo::Enumeration("Color", &TTestRecord::Color, {"clRed", "clGreen", "clBlue"}, "TColor"),
         TPHPPropInfo::Set("Styles", &TTestRecord::Styles, {"fsBold", "fsItalic", "fsUnderline"}, "TFontStyles"),
         TPHPPropInfo::Field("Ratio", &TTestRecord::Ratio),
         TPHPPropInfo::Field("When", &TTestRecord::When),
         TPHPPropInfo::Field("Text", &TTestRecord::Text),
         TPHPPropInfo::Field("WideText", &TTestRecord::WideText),
         TPHPPropInfo::Field("Any", &TTestRecord::Any),
         TPHPPropInfo::Field("Items", &TTestRecord::Items),
         TPHPPropInfo::Field("Child", &TTestRecord::Child),
         TPHPPropInfo::Field("Values", &TTestRecord::Values),
         TPHPPropInfo::Field("Bytes", &TTestRecord::Bytes),
         TPHPPropInfo::Accessor("Twice", &TTestRecord::Twice),
         TPHPPropInfo::Unsupported("OnChange", "TNotifyEvent"),
         TPHPPropInfo::Field("Hidden", &TTestRecord::Hidden).NotStored()});
    return cls;
}

const TPHPClass &TTestMembers::StaticClass()
{
    // No property table here: the names in PropNames() and in the two overrides below must agree.
    static const TPHPClass cls("TTestMembers", &TPHPObject::StaticClass(), TPHPClass::FactoryOf<TTestMembers>());
    return cls;
}

TPHPValue TTestMembers::DoGetProp(const std::string &name) const
{
    if (name == "first")
        return First;
    if (name == "second")
        return Second;
    // Other names are left to the base class, in reading and in writing alike.
    return TPHPObject::DoGetProp(name);
}

void TTestMembers::DoSetProp(const std::string &name, const TPHPValue &value)
{
    if (name == "first")
        First = value;
    else if (name == "second")
        Second = value;
    else
        TPHPObject::DoSetProp(name, value);
}

const TPHPClass &TTestCustom::StaticClass()
{
    static const TPHPClass cls("TTestCustom", &TPHPObject::StaticClass(), TPHPClass::FactoryOf<TTestCustom>());
    return cls;
}

void registerTestClasses()
{
    TTestRecord::StaticClass().RegisterClass("LvRecord");
    TTestMembers::StaticClass().RegisterClass("LvMembers");
    TTestCustom::StaticClass().RegisterClass("LvCustom");
}
