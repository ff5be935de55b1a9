/*
 * Connects values with their serial text: the writing functions run a TPHPWriter over a
 * TStringBuffer, the reading ones a TPHPReader over the caller's string. Each call makes its own
 * writer or reader, so no state passes from one call to the next. Reading narrows the exceptions
 * that can leave it.
 */
#include "phpserializer.h"

#include <new>

#include "phpreader.h"
#include "phpwriter.h"
#include "stringbuffer.h"

namespace phprpc {

std::string msg::UnknownTag(char tag)
{
    return std::string("Unknown Tag: \"") + tag + "\".";
}

std::string msg::UnexpectedTag(char tag)
{
    return std::string("Unexpected Tag: \"") + tag + "\".";
}

std::string PHPSerialize(const TPHPValue &value)
{
    TStringBuffer out;
    PHPSerialize(value, out);
    return out.ToAnsiString();
}

void PHPSerialize(const TPHPValue &value, TStringBuffer &out)
{
    TPHPWriter writer(out, 1);
    writer.WriteValue(value);
}

std::string PHPSerializeArgs(const TVariantDynArray &args)
{
    TStringBuffer out;
    TPHPWriter writer(out, 2);
    writer.WriteList(args);
    return out.ToAnsiString();
}

TPHPValue PHPUnSerialize(const std::string &text)
{
    return PHPUnSerialize(text, false);
}

TPHPValue PHPUnSerialize(const std::string &text, bool stringAsByteArray)
{
    TPHPReader reader(std::string_view(text), stringAsByteArray);
    reader.KeepReferencedPlacesOnly();
    try {
        return reader.ReadValue();
    } catch (const EUnSerializeError &) {
        // This type and bad_alloc derive from std::exception, so their handlers must stand before
        // the general one. Otherwise running out of memory would be reported as a fault of the
        // text.
        throw;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        // A member that does not fit its class: the text is refused as a whole.
        throw EUnSerializeError(e.what());
    }
}

} // namespace phprpc
