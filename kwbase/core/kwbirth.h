#pragma once

namespace kw {

// A date of birth; each part is -1 while unknown.
class Birth
{
public:
    Birth();
    Birth(const Birth &other);
    Birth &operator=(const Birth &other);
    ~Birth();

    int year;
    int month;
    int day;
};

} // namespace kw
