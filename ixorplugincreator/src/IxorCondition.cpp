// The exported assignment of IxorCondition.
#include "ixorplugincreator/IxorCondition.h"

IxorCondition& IxorCondition::operator=(const IxorCondition& other)
{
    if (this != &other) words_ = other.words_;
    return *this;
}
