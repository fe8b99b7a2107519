/*
 * Carries dialog values from one run to the next: StoreDialogResults writes them as a dialog
 * closes, StartValueOf falls back on them later. Entries are indexed by element number alone, so
 * different dialogs share them.
 */
#include "toolkit/dialog_results.h"

#include <tuple>

namespace vex {

namespace {

constexpr int kEntries = static_cast<int>(std::tuple_size_v<decltype(ToolkitState::dialogResults)>);

bool HasEntry(int number) { return number >= 1 && number < kEntries; }

}  // namespace

std::string StartValueOf(const Ui& ui, int number, const DialogElement& element) {
  const std::string& given = element.type == kTypeStatic ? element.text : element.initialValue;
  if (!given.empty() || !HasEntry(number)) return given;
  if (element.type == kTypeButton) return given;
  return ui.toolkit.dialogResults[static_cast<size_t>(number)];
}

void StoreDialogResults(Ui& ui, const DialogDefinition& definition, std::string_view chosen) {
  auto& results = ui.toolkit.dialogResults;
  results[0] = std::string(chosen);
  for (size_t k = 0; k < definition.elements.size(); ++k) {
    int number = static_cast<int>(k) + 1;
    if (!HasEntry(number)) break;
    const DialogElement& element = definition.elements[k];
    std::string& entry = results[static_cast<size_t>(number)];
    if (element.type == kTypeButton) {
      entry.clear();
    } else if (element.type == kTypeStatic) {
      // For an empty static text this returns the old entry, which therefore stays.
      entry = StartValueOf(ui, number, element);
    } else if (IsField(element)) {
      // Matched by element number, because the field table leaves out buttons and static texts.
      // The table must still be this dialog's.
      for (const FieldEntry& field : ui.toolkit.fields) {
        if (field.element == number) {
          entry = field.value;
          break;
        }
      }
    }
  }
}

}  // namespace vex
