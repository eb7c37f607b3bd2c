// SPDX-License-Identifier: MIT
#include "resources.h"

namespace platform {
namespace {

// Yields a reference to the pointer itself, so setModuleResources can replace it and every finder
// then reads the new value; it is null until first set.
const ModuleResources*& current()
{
    static const ModuleResources* resources = nullptr;
    return resources;
}

// Scans in table order, so the first of two items with the same id wins. The result points into
// the program's own table; null means no match.
template <typename T>
const T* byId(std::span<const T> items, ULONG id)
{
    for (const T& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace

void setModuleResources(const ModuleResources* resources)
{
    // Keeps the pointer without copying; passing null makes every finder return null again.
    current() = resources;
}

const ModuleResources* moduleResources()
{
    return current();
}

const MenuTemplate* findMenu(ULONG id)
{
    return current() ? byId(current()->menus, id) : nullptr;
}

const AccelTable* findAccelTable(ULONG id)
{
    return current() ? byId(current()->accelTables, id) : nullptr;
}

const DialogTemplate* findDialog(ULONG id)
{
    if (current() == nullptr)
        return nullptr;
    // Searched here because byId compares `id`, while a dialog template keeps its number in
    // `resourceId`.
    for (const DialogTemplate& t : current()->dialogs)
        if (t.resourceId == id)
            return &t;
    return nullptr;
}

const PictureResource* findIcon(ULONG id)
{
    return current() ? byId(current()->icons, id) : nullptr;
}

const PictureResource* findBitmap(ULONG id)
{
    // Bitmaps and icons are separate tables, so one number may name a picture in each.
    return current() ? byId(current()->bitmaps, id) : nullptr;
}

const HelpTable* findHelpTable(ULONG id)
{
    return current() ? byId(current()->helpTables, id) : nullptr;
}

const HelpSubtable* findHelpSubtable(ULONG id)
{
    return current() ? byId(current()->helpSubtables, id) : nullptr;
}

} // namespace platform
