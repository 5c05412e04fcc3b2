#pragma once
// The product workflow data as the rest of the program reaches them: the
// product workflow data of a workflow type, and the provider through which
// the order reads which product each workflow is editing.
#include "UMainFrameTypes.h"
#include "UProductPrice.h"
#include "UWorkflowDataProductBase.h"

#include <memory>
#include <optional>

// Makes the order read the products being edited from the current
// customer's workflow data, and gives the photo-book backgrounds their lab
// pictures (done once when the main window is built).
void InstallOrderProductWorkflows();

// A new product of a family starts from nothing: the customer's earlier
// choices of that family are dropped (the next access creates a fresh
// workflow data object). Cards and designer prints share their workflow
// data; the fresh object's mode tells which of the two is being made.
void WorkflowDataFamilyReset(IMainFrame* main, TProductVisibilityType family);

// The lowest price at which the shop offers a family's products ("From"),
// none when the family has no priced product.
std::optional<TProductPrice> WorkflowDataFamilyMinPrice(IMainFrame* main, TProductVisibilityType family);
