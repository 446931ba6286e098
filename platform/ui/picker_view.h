// pf::PickerView: spinning wheels of rows, one column per component, fed by a data source and a
// delegate. pickRow() is what a user's spin to a row does (it tells the delegate); selectRow()
// is the app's own choice (it does not). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace pf {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponentsInPickerView(PickerView& pv) = 0;
  virtual int pickerView_numberOfRowsInComponent(PickerView& pv, int component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::optional<std::string> pickerView_titleForRow_forComponent(PickerView& pv, int row, int component) {
    (void)pv, (void)row, (void)component;
    return std::nullopt;
  }
  virtual std::shared_ptr<View> pickerView_viewForRow_forComponent_reusingView(PickerView& pv, int row, int component,
                                                                              std::shared_ptr<View> reusing) {
    (void)pv, (void)row, (void)component, (void)reusing;
    return nullptr;
  }
  virtual std::optional<double> pickerView_widthForComponent(PickerView& pv, int component) {
    (void)pv, (void)component;
    return std::nullopt;
  }
  virtual std::optional<double> pickerView_rowHeightForComponent(PickerView& pv, int component) {
    (void)pv, (void)component;
    return std::nullopt;
  }
  virtual void pickerView_didSelectRow_inComponent(PickerView& pv, int row, int component) {
    (void)pv, (void)row, (void)component;
  }
};

class PickerView : public View {
 public:
  static std::shared_ptr<PickerView> create(Rect frame = {0, 0, 320, 216});
  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<PickerViewDataSource> ds) { dataSource_ = std::move(ds); reloadAllComponents(); }
  std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PickerViewDelegate> d) { delegate_ = std::move(d); }
  bool showsSelectionIndicator = true;

  int numberOfComponents() const { return static_cast<int>(selected_.size()); }
  int numberOfRowsInComponent(int component) const;
  // -1 when the component has no rows (or does not exist).
  int selectedRowInComponent(int component) const;
  void selectRow(int row, int component, bool animated);
  bool pickRow(int row, int component);
  void reloadAllComponents();
  void reloadComponent(int component);
  std::string titleForRow(int row, int component);
  void draw(Canvas& canvas) override;

 protected:
  explicit PickerView(const Rect& frame) : View(frame) {}

 private:
  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  std::vector<int> rows_;
  std::vector<int> selected_;
};

}  // namespace pf
