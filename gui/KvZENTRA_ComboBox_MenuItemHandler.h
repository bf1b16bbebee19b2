#pragma once

/** Common base of the panels whose menus choose notes; it carries nothing of its own. */
class KvZENTRA_ComboBox_MenuItemHandler
{
};
