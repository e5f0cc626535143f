/*
 * Passes the nib name to the base view controller and adds nothing to its loading.
 */
#include "app/popOverView.h"

namespace ondrel {

popOverView::popOverView(std::string nibName) : platform::ViewController(std::move(nibName)) {}

popOverView::~popOverView() = default;

void popOverView::viewDidLoad() {
    platform::ViewController::viewDidLoad();
}

}  // namespace ondrel
